// The word files FILE3 to FILE6: random-access files of 7-byte records.
// Record 1 is the count of used words as text; every further record holds
// one word, left-aligned and padded with blanks, and a word handed out by
// the draw carries the used mark "*" in front of its first six characters.
//
// One word file is open at a time, for one operation. While it is open the
// process holds an exclusive lock on it, so games and menus running in other
// terminals in the same directory wait for the operation to end instead of
// handing out the same word or losing a count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeph {

constexpr int kRecordLength = 7;
// Record numbers and counts are 16-bit: no record lies beyond this one.
constexpr int kLastRecordNumber = 32767;
constexpr char kUsedMark = '*';
// The count record as unmarking and erasing write it.
constexpr std::string_view kZeroCountRecord = "0      ";

// The draw's pseudo-random generator: reals uniform in [0, 1), re-seeded
// from the time of day at every draw.
class RandomGenerator {
public:
    void seed(double secondsSinceMidnight);
    double next();

private:
    std::uint64_t state_ = 0;
};

// Everything the word-file operations keep for the run: the open file, the
// shared record buffer and the draw's generator.
struct WordFileState {
    WordFileState() = default;
    WordFileState(const WordFileState&) = delete;
    WordFileState& operator=(const WordFileState&) = delete;
    ~WordFileState();

    // Always exactly 7 bytes.
    std::string recordBuffer = std::string(kRecordLength, ' ');
    bool atEnd = false;
    RandomGenerator random;

    // The open word file, or -1.
    int fd = -1;
    // While erasing: the file being deleted, kept locked until its
    // replacement holds its count record.
    int doomedFd = -1;
};

// "FILE3" to "FILE6".
std::string wordFileName(int wordLength);

// Opens the word file for `wordLength` for reading and writing, creating a
// missing file empty, and locks it for this process.
void openWordFile(WordFileState& files, int wordLength);
// The file length divided by 7, rounded to the nearest whole number: a
// trailing piece of 4 to 6 bytes counts as a record, one of 1 to 3 does not.
int recordCount(WordFileState& files);
// Reads record r (from 1) into the record buffer. Bytes missing at that
// place read as NUL bytes and set `atEnd`; a full read clears it.
void readRecord(WordFileState& files, int r);
// Reads `count` records from record `first` on in one read, for a pass over
// the file; bytes missing at their place read as NUL bytes. The record
// buffer and `atEnd` stay as they are.
std::string readRecords(WordFileState& files, int first, int count);
// Writes the record buffer as record r at once; clears `atEnd`.
void writeRecord(WordFileState& files, int r);
// Removes the word file for `wordLength`; a missing file is "File not found".
void deleteWordFile(WordFileState& files, int wordLength);
// Closes every open word file (and so releases its lock). Safe to repeat.
void closeFiles(WordFileState& files);

// Closes the word files when an operation ends, also when it is abandoned
// by an error.
class WordFileCloser {
public:
    explicit WordFileCloser(WordFileState& files) : files_(files) {}
    WordFileCloser(const WordFileCloser&) = delete;
    WordFileCloser& operator=(const WordFileCloser&) = delete;
    ~WordFileCloser() { closeFiles(files_); }

private:
    WordFileState& files_;
};

// Assigning a text to the record buffer: its first 7 characters, padded with
// blanks.
void setRecord(WordFileState& files, std::string_view text);
std::string recordText(std::string_view text);

// The count of used words held by a count record: blanks skipped, then the
// decimal number at the start (an optional sign, digits); 0 when the text
// does not begin with a number. Values beyond 16 bits are held at the limit.
int countValue(std::string_view record);
// The count record as the draw writes it: the number text of `count`
// without its trailing blank, padded to 7 characters (" 14    ").
std::string countRecord(int count);

bool isMarked(std::string_view record);
// "*" and the first six characters: DOG and four blanks becomes "*DOG   ".
std::string markedForm(std::string_view record);
// Characters 2 to 7 and a blank: gives back the unmarked form exactly.
std::string unmarkedForm(std::string_view record);

}  // namespace zeph
