// The word files FILE3 to FILE6: random-access files of 7-byte records.
// Record 1 is the count of used words as text; every further record holds
// one word, left-aligned and padded with blanks, and a word handed out by
// the draw carries the used mark "*" in front of its first six characters.
//
// One word file is open at a time, for one operation. While it is open the
// process holds an exclusive lock on it, so games and menus running in other
// terminals in the same directory wait for the operation to end instead of
// handing out the same word or losing a count. Operations that rewrite the
// whole file (unmarking, erasing) work on a copy of its records and put the
// copy in the file's place in one step, so a crash leaves the old file or
// the new one.
//
// A word file that is a link to an existing file is that file: it is read,
// written and replaced where it lies, in the directory it lies in. Links are
// followed as openGameFile says; a link that leads nowhere, anything that is
// not a regular file and a file larger than a word file can be are refused
// as a data-file problem.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/LockedFile.h"

namespace zeph {

constexpr int kRecordLength = 7;
// Record numbers and counts are 16-bit: no record lies beyond this one.
constexpr int kLastRecordNumber = 32767;
// The longest word file: 32,767 records, a trailing piece of 1 to 3 bytes
// not counting as one.
constexpr std::size_t kMaxWordFileBytes = static_cast<std::size_t>(kLastRecordNumber) * 7 + 3;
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

    // The open word file: its name, where it lies, its descriptor.
    std::string name;
    GameFile open;
    // The open word file's descriptor, or -1 (also while erasing a file that
    // this process may replace but neither read nor write).
    int fd() const { return open.locatedOnly ? -1 : open.file.get(); }
    // While set, the record operations work on these bytes instead of the
    // file, until `commitRecords` puts them in its place.
    std::optional<std::string> staged;
};

// "FILE3" to "FILE6".
std::string wordFileName(int wordLength);

// Opens the word file for `wordLength` for reading and writing, creating a
// missing file empty, and locks it for this process. While another process
// holds it, `wait` is told. A file larger than kMaxWordFileBytes is refused
// before anything is read.
void openWordFile(WordFileState& files, int wordLength, LockWait* wait = nullptr);
// Opens the word file for `wordLength` to replace it by a new one: locked as
// by openWordFile, but a missing file is "File not found" and nothing is
// created; a file this process may replace but neither read nor write is
// taken unlocked (no other game can open it either). Any size will do:
// erasing is how a broken file is mended.
void openWordFileToErase(WordFileState& files, int wordLength, LockWait* wait = nullptr);
// From now on the record operations work on a copy of the open file's
// records (or on none, for a file started afresh).
void stageRecords(WordFileState& files, bool fromFile = true);
// Puts the copy in the open file's place at once (see replaceFile) and ends
// the staging. The lock is held until the file is closed.
void commitRecords(WordFileState& files);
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
// Writes the record buffer as record r at once; clears `atEnd`. A write the
// disk cannot take leaves the file as it was.
void writeRecord(WordFileState& files, int r);
// Closes every open word file (and so releases its lock); records staged
// and not committed are dropped. Safe to repeat.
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
