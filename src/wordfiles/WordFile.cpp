#include "wordfiles/WordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/Console.h"
#include "host/Error.h"
#include "host/FileIo.h"
#include "host/LockedFile.h"

namespace zeph {

namespace {

void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int openFd(WordFileState& files) {
    // A record operation without an open word file.
    if (files.fd < 0) raiseError(ErrorCode::BadFileNameOrNumber);
    return files.fd;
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

void openWordFile(WordFileState& files, int wordLength) {
    closeQuietly(files.fd);
    files.fd = openLocked(wordFileName(wordLength).c_str(), O_RDWR | O_CREAT);
    files.atEnd = false;
}

int recordCount(WordFileState& files) {
    struct stat st {};
    if (::fstat(openFd(files), &st) != 0) raiseFileError(errno);
    long long records = (static_cast<long long>(st.st_size) + 3) / kRecordLength;
    return records > kLastRecordNumber ? kLastRecordNumber : static_cast<int>(records);
}

void readRecord(WordFileState& files, int r) {
    int fd = openFd(files);
    checkRecordNumber(r);
    char bytes[kRecordLength] = {};
    off_t offset = static_cast<off_t>(r - 1) * kRecordLength;
    const std::size_t got = readAt(fd, bytes, sizeof bytes, offset);
    files.recordBuffer.assign(bytes, sizeof bytes);
    files.atEnd = got < sizeof bytes;
}

std::string readRecords(WordFileState& files, int first, int count) {
    int fd = openFd(files);
    checkRecordNumber(first);
    if (count <= 0) return {};
    checkRecordNumber(first + count - 1);
    std::string bytes(static_cast<std::size_t>(count) * kRecordLength, '\0');
    readAt(fd, bytes.data(), bytes.size(), static_cast<off_t>(first - 1) * kRecordLength);
    return bytes;
}

void writeRecord(WordFileState& files, int r) {
    int fd = openFd(files);
    checkRecordNumber(r);
    files.recordBuffer.resize(kRecordLength, ' ');
    off_t offset = static_cast<off_t>(r - 1) * kRecordLength;
    writeAt(fd, files.recordBuffer.data(), kRecordLength, offset);
    files.atEnd = false;
}

void deleteWordFile(WordFileState& files, int wordLength) {
    const std::string name = wordFileName(wordLength);
    // Our own open file would hold the lock against us.
    closeFiles(files);
    // Lock the old file first, so an operation that waits on it in another
    // process finds the new file, not the deleted one. A missing file fails
    // here with "File not found".
    files.doomedFd = openLocked(name.c_str(), O_RDONLY);
    if (::unlink(name.c_str()) != 0) raiseFileError(errno);
}

void closeFiles(WordFileState& files) {
    closeQuietly(files.fd);
    closeQuietly(files.doomedFd);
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
        if (value > 32768) value = 32768;
    }
    if (negative) value = -value;
    if (value > 32767) value = 32767;
    return static_cast<int>(value);
}

std::string countRecord(int count) { return recordText(numberText(count)); }

bool isMarked(std::string_view record) { return !record.empty() && record[0] == kUsedMark; }

std::string markedForm(std::string_view record) {
    std::string marked(1, kUsedMark);
    marked += recordText(record).substr(0, kRecordLength - 1);
    return marked;
}

std::string unmarkedForm(std::string_view record) {
    std::string unmarked = recordText(record).substr(1);
    unmarked += ' ';
    return unmarked;
}

}  // namespace zeph
