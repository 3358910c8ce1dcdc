/*
 * Works on one word file at a time as a row of fixed 7-byte records, keeping the open file, a
 * one-record buffer and an optional in-memory copy in a shared WordFileState. A caller opens a
 * file, moves single records through the buffer by number or reads several in one call, and closes
 * it again. Once stageRecords has run, counting, reading and writing turn to the copy, and nothing
 * they do reaches the disk until commitRecords. Small text helpers convert between words or counts
 * and the 7 bytes a record takes.
 */
#include "wordfiles/WordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "console/Console.h"
#include "host/Error.h"
#include "host/FileIo.h"
#include "host/LockedFile.h"

namespace zeph {

namespace {

int openFd(WordFileState& files) {
    // A record operation without an open word file.
    if (files.fd() < 0) raiseError(ErrorCode::BadFileNameOrNumber);
    return files.fd();
}

void checkRecordNumber(int r) {
    if (r < 1 || r > kLastRecordNumber) raiseError(ErrorCode::BadRecordNumber);
}

}  // namespace

// --- RandomGenerator ---------------------------------------------------------

void RandomGenerator::seed(double secondsSinceMidnight) {
    // Hundredths of a second since midnight.
    // Rounded to the nearest, a half away from zero (the fraction is exact).
    const double hundredths = secondsSinceMidnight * 100.0;
    // The cast truncates toward zero, so the remainder keeps the sign of the input and each
    // direction needs its own test: 12.5 goes to 13, -12.5 to -13.
    auto whole = static_cast<long long>(hundredths);
    const double fraction = hundredths - static_cast<double>(whole);
    if (fraction >= 0.5) ++whole;
    if (fraction <= -0.5) --whole;
    state_ = static_cast<std::uint64_t>(whole);
}

double RandomGenerator::next() {
    // splitmix64; the top 53 bits make a double in [0, 1).
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// --- Files -------------------------------------------------------------------

WordFileState::~WordFileState() { closeFiles(*this); }

std::string wordFileName(int wordLength) { return "FILE" + std::to_string(wordLength); }

namespace {

void opened(WordFileState& files, GameFile file) {
    files.name = file.name;
    files.open = std::move(file);
    files.atEnd = false;
    files.staged.reset();
}

}  // namespace

void openWordFile(WordFileState& files, int wordLength, LockWait* wait) {
    closeFiles(files);
    const std::string name = wordFileName(wordLength);
    GameFile file = openLockedGameFile(name.c_str(), O_RDWR, true, wait);
    // Checked while the file is still a local: if this raises, the state is left with no open
    // file.
    refuseLargerThan(file, kMaxWordFileBytes, "a word file");
    opened(files, std::move(file));
}

void openWordFileToErase(WordFileState& files, int wordLength, LockWait* wait) {
    closeFiles(files);
    const std::string name = wordFileName(wordLength);
    opened(files, openGameFileToReplace(name.c_str(), wait));
}

void stageRecords(WordFileState& files, bool fromFile) {
    files.staged.emplace();
    // Only this branch needs a descriptor, so a file opened for erasing without one can still be
    // staged afresh.
    if (fromFile) *files.staged = namingFile(files.name, [&] { return readAll(openFd(files), kMaxWordFileBytes); });
    files.atEnd = false;
}

void commitRecords(WordFileState& files) {
    if (!files.staged) raiseError(ErrorCode::BadFileNameOrNumber);
    // If this raises, the copy stays staged, since the reset comes only after it.
    files.open.replace(*files.staged);
    files.staged.reset();
}

int recordCount(WordFileState& files) {
    long long size;
    if (files.staged) {
        size = static_cast<long long>(files.staged->size());
    } else {
        struct stat st {};
        if (fileStat(openFd(files), &st) != 0) namingFile(files.name, [] { raiseFileError(errno); });
        size = static_cast<long long>(st.st_size);
    }
    // Adding 3 before the division rounds to the nearest: 11 bytes give 14 / 7 = 2 records, 10
    // bytes give 13 / 7 = 1.
    long long records = (size + 3) / kRecordLength;
    return records > kLastRecordNumber ? kLastRecordNumber : static_cast<int>(records);
}

void readRecord(WordFileState& files, int r) {
    if (!files.staged) openFd(files);
    checkRecordNumber(r);
    char bytes[kRecordLength] = {};
    const auto offset = static_cast<std::size_t>(r - 1) * kRecordLength;
    std::size_t got;
    if (files.staged) {
        const std::string& staged = *files.staged;
        // With 17 staged bytes, record 3 starts at offset 14 and gets 3 bytes; the other 4 stay
        // NUL and atEnd is set below.
        got = offset < staged.size() ? std::min<std::size_t>(kRecordLength, staged.size() - offset) : 0;
        // std::string::copy throws when its position lies past the end, so the offset is held at
        // the size, where nothing is copied.
        staged.copy(bytes, got, std::min(offset, staged.size()));
    } else {
        got =
            namingFile(files.name, [&] { return readAt(files.fd(), bytes, sizeof bytes, static_cast<off_t>(offset)); });
    }
    files.recordBuffer.assign(bytes, sizeof bytes);
    files.atEnd = got < sizeof bytes;
}

std::string readRecords(WordFileState& files, int first, int count) {
    if (!files.staged) openFd(files);
    checkRecordNumber(first);
    if (count <= 0) return {};
    checkRecordNumber(first + count - 1);
    std::string bytes(static_cast<std::size_t>(count) * kRecordLength, '\0');
    const auto offset = static_cast<std::size_t>(first - 1) * kRecordLength;
    if (files.staged) {
        const std::string& staged = *files.staged;
        if (offset < staged.size()) staged.copy(bytes.data(), std::min(bytes.size(), staged.size() - offset), offset);
    } else {
        namingFile(files.name, [&] { readAt(files.fd(), bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
    }
    return bytes;
}

void writeRecord(WordFileState& files, int r) {
    if (!files.staged) openFd(files);
    checkRecordNumber(r);
    // The buffer is a public field and may have been given another length; the write below takes
    // exactly 7 bytes from it.
    files.recordBuffer.resize(kRecordLength, ' ');
    const auto offset = static_cast<std::size_t>(r - 1) * kRecordLength;
    if (files.staged) {
        // As on the disk: a record beyond the end leaves NUL bytes before it.
        std::string& staged = *files.staged;
        // Writing record 3 to a 7-byte copy grows it to 21 bytes, with bytes 7 to 13 left NUL.
        if (staged.size() < offset + kRecordLength) staged.resize(offset + kRecordLength, '\0');
        staged.replace(offset, kRecordLength, files.recordBuffer);
    } else {
        namingFile(files.name,
                   [&] { writeAt(files.fd(), files.recordBuffer.data(), kRecordLength, static_cast<off_t>(offset)); });
    }
    files.atEnd = false;
}

void closeFiles(WordFileState& files) {
    files.open = GameFile();
    files.staged.reset();
}

// --- Record texts ------------------------------------------------------------

std::string recordText(std::string_view text) {
    std::string record(text.substr(0, kRecordLength));
    record.resize(kRecordLength, ' ');
    return record;
}

void setRecord(WordFileState& files, std::string_view text) { files.recordBuffer = recordText(text); }

int countValue(std::string_view record) {
    std::size_t i = 0;
    while (i < record.size() && record[i] == ' ') ++i;
    bool negative = false;
    if (i < record.size() && (record[i] == '-' || record[i] == '+')) {
        negative = record[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < record.size() && record[i] >= '0' && record[i] <= '9'; ++i) {
        value = value * 10 + (record[i] - '0');
        // Held at each digit so that a long run cannot overflow. The limit is one above the
        // positive maximum to let -32768 through; a positive value is cut to 32767 after the sign
        // is applied.
        if (value > 32768) value = 32768;
    }
    if (negative) value = -value;
    if (value > 32767) value = 32767;
    return static_cast<int>(value);
}

std::string countRecord(int count) { return recordText(numberText(count)); }

bool isMarked(std::string_view record) { return !record.empty() && record[0] == kUsedMark; }

// Expects an unmarked record: the seventh character is dropped, so ORANGE and a blank lose only
// the blank, while a marked record would get a second mark.
std::string markedForm(std::string_view record) {
    std::string marked(1, kUsedMark);
    marked += recordText(record).substr(0, kRecordLength - 1);
    return marked;
}

// Drops the first character without looking at it, so the record must be a marked one: an unmarked
// DOG would become OG.
std::string unmarkedForm(std::string_view record) {
    std::string unmarked = recordText(record).substr(1);
    unmarked += ' ';
    return unmarked;
}

}  // namespace zeph
