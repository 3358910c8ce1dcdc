/*
 * Judges bytes in memory without opening a file, and returns the first problem found as text, or
 * an empty string. Checks that cover the whole input (control characters, size) come first; then
 * one pass over the records tests the form of each and counts the marks, which are finally held
 * against the count in record 1.
 */
#include "wordfiles/WordFileCheck.h"

#include "wordfiles/WordFile.h"

namespace zeph {

namespace {

bool blanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Blanks, digits, blanks: either form the count record is written in.
bool isCountRecord(std::string_view record) {
    std::size_t i = record.find_first_not_of(' ');
    // A record of blanks alone is refused here, though countValue would read it as 0.
    if (i == std::string_view::npos) return false;
    std::size_t digits = i;
    while (i < record.size() && record[i] >= '0' && record[i] <= '9') ++i;
    return i > digits && blanks(record.substr(i));
}

}  // namespace

std::string wordFileProblem(std::string_view bytes, int wordLength) {
    // Line ends first: a list of words typed into a text file is the likely
    // mistake.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps bytes from 0x80 up from comparing as negative where char is signed.
        if (static_cast<unsigned char>(bytes[i]) < 0x20) {
            return "record " + std::to_string(i / kRecordLength + 1) +
                   " holds a control character (a text file is no word file)";
        }
    }
    if (bytes.size() % kRecordLength != 0) {
        return std::to_string(bytes.size()) + " bytes are not whole records of 7 bytes";
    }
    const std::size_t records = bytes.size() / kRecordLength;
    if (records > static_cast<std::size_t>(kLastRecordNumber)) {
        return "more than " + std::to_string(kLastRecordNumber) + " records";
    }
    auto length = static_cast<std::size_t>(wordLength);
    int marked = 0;
    for (std::size_t r = 0; r < records; ++r) {
        const std::string_view record = bytes.substr(r * kRecordLength, kRecordLength);
        const std::string number = std::to_string(r + 1);
        if (r == 0) {
            if (!isCountRecord(record)) return "record 1 is not the count of used words";
            continue;
        }
        const bool used = isMarked(record);
        const std::string_view word = record.substr(used ? 1 : 0, length);
        // The size test comes first because it keeps substr from being given a start beyond the
        // record. For length 3, "*DOG   " leaves the three characters from index 4 to be blank.
        if (word.size() < length || !blanks(record.substr((used ? 1 : 0) + length))) {
            return "record " + number + " is not a word of " + std::to_string(wordLength) + " letters";
        }
        if (used) ++marked;
    }
    // A count above the number of marks passes; only a lower one is refused.
    if (records > 0 && marked > countValue(bytes.substr(0, kRecordLength))) {
        return std::to_string(marked) + " words are marked used, more than the count in record 1";
    }
    return {};
}

}  // namespace zeph
