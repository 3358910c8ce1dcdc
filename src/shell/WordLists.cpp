/*
 * Turns a free-form list of words into records of the four word files, one file for each length
 * from 3 to 6, and puts supplied word files back in their place. A list is parsed once, grouped by
 * length, and handed file by file to an action that appends to the file or builds a new one. A
 * replacement is staged and then committed, while an append writes into the open file. Trouble
 * with one file is reported and the loop goes on to the next, so the exit status and the closing
 * summary cover all four.
 */
#include "shell/WordLists.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>

#include "host/Error.h"
#include "host/FileIo.h"
#include "host/LockedFile.h"
#include "wordfiles/WordFile.h"

namespace zeph {

namespace {

// These bounds drive the loops over the files and the size of the table in byLength. The texts in
// refusalText spell out "3 to 6 letters" by hand and must be changed along with them.
constexpr int kShortest = 3;
constexpr int kLongest = 6;

// A comma separates words just as a blank does, so "cat,dog" and "cat dog" give the same two
// words.
bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Tests the ranges directly, so the answer does not depend on the locale, and a byte of a
// multi-byte UTF-8 letter is no letter.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The words a word file holds, unmarked, without their blanks.
std::set<std::string> wordsIn(WordFileState& files) {
    std::set<std::string> words;
    const int count = recordCount(files);
    // Record 1 is the count and no word, so a file with fewer than two records holds no words.
    if (count < 2) return words;
    const std::string records = readRecords(files, 2, count - 1);
    for (std::size_t at = 0; at + kRecordLength <= records.size(); at += kRecordLength) {
        std::string record = records.substr(at, kRecordLength);
        // A word marked as used still counts as present; without this step the same word could be
        // added a second time beside its marked record.
        if (isMarked(record)) record = unmarkedForm(record);
        // Cuts the padding at the end, so "DOG" followed by blanks becomes "DOG" and compares
        // equal to a word from a list. A record of blanks alone gives npos and is skipped.
        const std::size_t end = record.find_last_not_of(' ');
        if (end != std::string::npos) words.insert(record.substr(0, end + 1));
    }
    return words;
}

// While another game holds a word file, says so once on standard error and
// waits.
class StderrLockWait : public LockWait {
public:
    explicit StderrLockWait(std::FILE* err) : err_(err) {}
    void stillLocked(std::string_view name) override {
        if (!told_) {
            std::fprintf(err_, "zephorandum: waiting for %s, which another game is using\n",
                         escapedForTerminal(name).c_str());
            // Flushed before the sleep, so the message is out while the program waits even if the
            // stream is buffered.
            std::fflush(err_);
            told_ = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMilliseconds));
    }
    // Makes the next wait speak up again: one object serves all four files, and each file that is
    // held gets its own message.
    void lockTaken() override { told_ = false; }

private:
    std::FILE* err_;
    bool told_ = false;
};

bool fileExists(const std::string& name) {
    struct stat st {};
    // The link itself is examined, not its target, so a link that points nowhere still counts as
    // existing. Any failure of the call counts as missing.
    return fileStatAt(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens the word file of `wordLength` to put a new one in its place: a
// missing file is created (and so replaced as well).
void openToReplace(WordFileState& files, int wordLength, LockWait& wait) {
    if (fileExists(wordFileName(wordLength))) {
        openWordFileToErase(files, wordLength, &wait);
    } else {
        openWordFile(files, wordLength, &wait);
    }
}

// Prints the list's name, the line, the word as the list spells it and the reason. `fileName`
// matters only for the two reasons that name a file, AlreadyThere and FileFull.
void refusalLine(const WordListOutput& output, const ListedWord& word, WordRefusal refusal,
                 std::string_view fileName = {}) {
    std::fprintf(output.err, "zephorandum: %s:%d: %s: %s\n", escapedForTerminal(output.listName).c_str(), word.line,
                 escapedForTerminal(word.text).c_str(), refusalText(refusal, fileName).c_str());
}

void problemLine(const WordListOutput& output, const std::string& description) {
    std::fprintf(output.err, "zephorandum: %s\n", escapedForTerminal(description).c_str());
}

std::string wordsText(int count) { return std::to_string(count) + (count == 1 ? " word" : " words"); }

// The words of the list grouped by length, in list order.
std::array<std::vector<std::pair<std::string, ListedWord>>, kLongest + 1> byLength(const ParsedWordList& parsed) {
    // Indexed by the length itself, so there are seven slots and 0 to 2 stay empty. Words must
    // come from parseWordList, which lets through 3 to 6 letters only; a longer one would index
    // past the end.
    std::array<std::vector<std::pair<std::string, ListedWord>>, kLongest + 1> groups{};
    for (const auto& word : parsed.words) groups[word.first.size()].push_back(word);
    return groups;
}

using Words = std::vector<std::pair<std::string, ListedWord>>;

// One word file's part of an action: the words of its length and what
// became of them.
struct LengthRun {
    // Refers to the one state that overWordFiles reuses for every length, so a file has to be
    // closed before the next run begins.
    WordFileState& files;
    int length;
    const Words& words;
    LockWait& wait;
    int added = 0;
    int leftOut = 0;
    // The words dealt with so far, added or left out.
    std::size_t done = 0;
    // A word was left out for a reason other than being there already.
    bool failed = false;
};

// Writes the words of the run as records from `nextRecord` on, leaving out
// the ones already there. A word already there is no failure (the file
// holds it); a full file is.
void writeWords(LengthRun& run, int nextRecord, std::set<std::string>& present, const WordListOutput& output) {
    // The checks run in this order so that a word already in a full file is reported as present
    // and does not make the run a failure.
    const std::string name = run.files.name;
    for (const auto& [word, listed] : run.words) {
        if (present.contains(word)) {
            refusalLine(output, listed, WordRefusal::AlreadyThere, name);
            ++run.leftOut;
        } else if (nextRecord > kLastRecordNumber) {
            refusalLine(output, listed, WordRefusal::FileFull, name);
            ++run.leftOut;
            run.failed = true;
        } else {
            setRecord(run.files, word);
            // The number moves on only for a word that is written, so refused words leave no gaps
            // between records. If the write throws, neither `added` nor `done` has counted this
            // word, and overWordFiles lists it among those left out.
            writeRecord(run.files, nextRecord++);
            // Also catches repeats within the list: with "cat CAT" the second one is refused as
            // already there.
            present.insert(word);
            ++run.added;
        }
        ++run.done;
    }
}

// Runs one action over the four word files; `perFile` does one length and
// returns its part of the summary. A file that cannot be used is reported
// and the words not yet in it are left out; the other files are still done.
template <class PerFile>
int overWordFiles(std::string_view list, const WordListOutput& output, bool countInOpening, const char* opening,
                  PerFile&& perFile) {
    const ParsedWordList parsed = parseWordList(list);
    int leftOut = 0;
    bool failed = false;
    // Words refused by the parser belong to no file, so they are reported once, ahead of the
    // files, and make the exit status 1.
    for (const auto& [word, refusal] : parsed.refused) {
        refusalLine(output, word, refusal);
        ++leftOut;
        failed = true;
    }
    const auto groups = byLength(parsed);
    std::string parts;
    int total = 0;
    WordFileState files;
    StderrLockWait wait(output.err);
    for (int length = kShortest; length <= kLongest; ++length) {
        // The counters start from zero for each length; the totals are gathered below, after
        // success and failure alike.
        LengthRun run{files, length, groups[static_cast<std::size_t>(length)], wait};
        std::string part;
        try {
            WordFileCloser closer(files);
            part = perFile(run);
            // Closed here and not left to `closer`, so that an error raised by closing reaches the
            // handler below and counts against this file.
            closeFiles(files);
        } catch (const NumberedError& error) {
            problemLine(output, errorDescription(error));
            // Starts at the first word not dealt with. If the third of five words fails to write,
            // `done` is 2, and the words at indexes 2 to 4 are reported and add 3 to `leftOut`.
            for (std::size_t i = run.done; i < run.words.size(); ++i) {
                refusalLine(output, run.words[i].second, WordRefusal::FileProblem);
                ++run.leftOut;
            }
            part = run.added > 0 ? std::to_string(run.added) + " to " + wordFileName(length) + " before a problem"
                                 : wordFileName(length) + " unchanged";
            run.failed = true;
        }
        leftOut += run.leftOut;
        total += run.added;
        failed = failed || run.failed;
        parts += (length == kShortest ? " " : ", ") + part;
    }
    const std::string summary = std::string(opening) + (countInOpening ? " " + wordsText(total) + ":" : ":") + parts +
                                "; " + std::to_string(leftOut) + " left out.\n";
    std::fputs(summary.c_str(), output.out);
    std::fflush(output.out);
    // Words that were already there raise the left-out count but not the exit status.
    return failed ? 1 : 0;
}

}  // namespace

// Returns false when the file cannot be opened or read, and also when it yields `limit` bytes or
// more, so the largest file accepted has limit - 1 bytes. `bytes` may have been filled even when
// the result is false.
bool readPlainFile(const std::string& path, std::string& bytes, std::size_t limit) {
    FileHandle file(fileOpen(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return false;
    try {
        bytes = readAll(file.get(), limit);
    } catch (const NumberedError&) {
        return false;
    }
    return bytes.size() < limit;
}

ParsedWordList parseWordList(std::string_view text) {
    ParsedWordList parsed;
    // Drops a UTF-8 byte order mark; left in place, it would stick to the first word and have it
    // refused as not letters.
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSeparator(text[i])) {
            // CR LF is one line end, a lone CR or LF one each.
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        ListedWord word{std::string(text.substr(i, end - i)), line};
        bool letters = true;
        for (char c : word.text) letters = letters && isAsciiLetter(c);
        // Tested before the length, so "a1" is refused for its digit and not for being too short.
        if (!letters) {
            parsed.refused.emplace_back(std::move(word), WordRefusal::NotLetters);
        } else if (word.text.size() < kShortest) {
            parsed.refused.emplace_back(std::move(word), WordRefusal::TooShort);
        } else if (word.text.size() > kLongest) {
            parsed.refused.emplace_back(std::move(word), WordRefusal::TooLong);
        } else {
            std::string capitals = word.text;
            for (char& c : capitals) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            // The capitals are what the file stores; the word beside them keeps the list's
            // spelling and line for messages.
            parsed.words.emplace_back(std::move(capitals), std::move(word));
        }
        // Stops on the separator without consuming it, so the next round still counts a line end
        // that follows the word directly.
        i = end;
    }
    return parsed;
}

std::string refusalText(WordRefusal refusal, std::string_view fileName) {
    switch (refusal) {
    case WordRefusal::TooShort: return "too short (3 to 6 letters)";
    case WordRefusal::TooLong: return "too long (3 to 6 letters)";
    case WordRefusal::NotLetters: return "not letters A to Z";
    case WordRefusal::AlreadyThere: return "already in " + std::string(fileName);
    case WordRefusal::FileFull: return std::string(fileName) + " is full";
    case WordRefusal::FileProblem: return "not added: its word file could not be used";
    }
    return {};
}

// With files that hold no words yet, "cat dog BIRD cat" adds two words of three letters and one of
// four. The summary opens with "Added 3 words:" and ends with "1 left out.", and the status is 0,
// since a repeat is no failure.
int addWordList(std::string_view list, const WordListOutput& output) {
    return overWordFiles(list, output, true, "Added", [&](LengthRun& run) {
        const std::string name = wordFileName(run.length);
        // A length without words leaves its file unopened, so no missing file is created and no
        // lock is waited for.
        if (run.words.empty()) return "0 to " + name;
        openWordFile(run.files, run.length, &run.wait);
        int nextRecord = recordCount(run.files);
        if (nextRecord == 0) {
            // Record 1 is the count, as the add dialog makes it.
            setRecord(run.files, kZeroCountRecord);
            writeRecord(run.files, 1);
            nextRecord = 1;
        }
        std::set<std::string> present = wordsIn(run.files);
        // `nextRecord` holds the number of records so far, so words go behind the last one: after
        // 10 records the first new word becomes record 11, and in a file just started it becomes
        // record 2.
        writeWords(run, nextRecord + 1, present, output);
        return std::to_string(run.added) + " to " + name;
    });
}

int newWordList(std::string_view list, const WordListOutput& output) {
    return overWordFiles(list, output, false, "New word files", [&](LengthRun& run) {
        const std::string name = wordFileName(run.length);
        if (run.words.empty()) return name + " kept as it was (no " + std::to_string(run.length) + "-letter word)";
        openToReplace(run.files, run.length, run.wait);
        // Has to come before the first writeRecord, so that the new records are held back until
        // commitRecords.
        stageRecords(run.files, false);
        setRecord(run.files, kZeroCountRecord);
        writeRecord(run.files, 1);
        // Starts empty because the old contents are being replaced; only repeats within the list
        // are refused as already there.
        std::set<std::string> present;
        writeWords(run, 2, present, output);
        // Nothing reaches the file before this step: after a problem here
        // the file is as it was and none of the words is in it.
        try {
            commitRecords(run.files);
        } catch (const NumberedError&) {
            // Clearing all three makes overWordFiles report every word of this length and call the
            // file unchanged. With 3 added and 1 left out before the failure, the handler counts 4
            // left out; keeping the old `leftOut` would count that word twice.
            run.added = 0;
            run.leftOut = 0;
            run.done = 0;
            throw;
        }
        return name + " with " + wordsText(run.added);
    });
}

namespace {

std::string readSupplied(const std::string& supplied, const std::string& name) {
    const std::string path = supplied + "/" + name;
    std::string bytes;
    // The extra byte lets a file of exactly kLastRecordNumber records pass, as readPlainFile
    // refuses a result that reaches the limit.
    if (!readPlainFile(path, bytes, static_cast<std::size_t>(kLastRecordNumber) * kRecordLength + 1)) {
        throw std::runtime_error("cannot read the supplied file " + path);
    }
    // Guarantees whole records and at least record 1, which the callers rely on when they cut the
    // bytes up.
    if (bytes.empty() || bytes.size() % kRecordLength != 0) {
        throw std::runtime_error("the supplied file " + path + " is not a word file");
    }
    return bytes;
}

// The game directory's own bytes of a word file, read under its lock; empty
// for a missing file.
std::string currentBytes(int length, LockWait& wait) {
    const std::string name = wordFileName(length);
    if (!fileExists(name)) return {};
    WordFileState files;
    // Declared after `files`, so it is destroyed first, while the state it refers to still exists.
    WordFileCloser closer(files);
    openWordFile(files, length, &wait);
    const int count = recordCount(files);
    return count == 0 ? std::string() : readRecords(files, 1, count);
}

}  // namespace

std::vector<std::string> restoreLosses(const std::string& supplied) {
    std::vector<std::string> losses;
    StderrLockWait wait(stderr);
    for (int length = kShortest; length <= kLongest; ++length) {
        const std::string name = wordFileName(length);
        // Read outside the try block: an unusable supplied file ends the whole check with the
        // exception, before anything is said about this length.
        const std::string suppliedBytes = readSupplied(supplied, name);
        std::string current;
        try {
            current = currentBytes(length, wait);
        } catch (const NumberedError& error) {
            losses.push_back(errorDescription(error) + ": it will be replaced");
            continue;
        }
        // Identical files add no line, so an empty result means that restoring would change
        // nothing.
        if (current == suppliedBytes) continue;
        // Empty bytes stand for a missing file and for an empty one, so the name is looked up
        // again. An empty file goes on to the comparison and is reported as losing no words.
        if (current.empty() && !fileExists(name)) {
            losses.push_back(name + ": missing; the supplied file is copied in");
            continue;
        }
        std::set<std::string> suppliedWords;
        for (std::size_t at = kRecordLength; at + kRecordLength <= suppliedBytes.size(); at += kRecordLength) {
            const std::string record = suppliedBytes.substr(at, kRecordLength);
            // For a blank record npos + 1 wraps to 0 and an empty string goes in; it matches
            // nothing below, where blank records are skipped.
            suppliedWords.insert(record.substr(0, record.find_last_not_of(' ') + 1));
        }
        int own = 0;
        int used = 0;
        for (std::size_t at = kRecordLength; at < current.size(); at += kRecordLength) {
            std::string record = current.substr(at, kRecordLength);
            // Fills up a last record that is cut short, so that the mark test and unmarkedForm get
            // a full record.
            record.resize(kRecordLength, ' ');
            if (isMarked(record)) {
                ++used;
                record = unmarkedForm(record);
            }
            const std::size_t end = record.find_last_not_of(' ');
            // The two counts may overlap. If the file holds CAT from the supplied list and DOG of
            // the player's own, both marked, the line speaks of 1 word of your own and 2 words
            // marked as used.
            if (end != std::string::npos && !suppliedWords.contains(record.substr(0, end + 1))) ++own;
        }
        if (own == 0 && used == 0) {
            losses.push_back(name + ": replaced by the supplied file; no word of your own is lost");
        } else {
            losses.push_back(name + ": " + wordsText(own) + " of your own and " + wordsText(used) +
                             " marked as used will be lost");
        }
    }
    return losses;
}

int restoreWordFiles(const std::string& supplied, const WordListOutput& output) {
    StderrLockWait wait(output.err);
    std::string summary = "Restored:";
    bool failed = false;
    for (int length = kShortest; length <= kLongest; ++length) {
        const std::string name = wordFileName(length);
        std::string part;
        try {
            // Read before the game's file is opened, so an unusable supplied file leaves that one
            // untouched.
            const std::string bytes = readSupplied(supplied, name);
            WordFileState files;
            WordFileCloser closer(files);
            openToReplace(files, length, wait);
            stageRecords(files, false);
            for (int r = 1; static_cast<std::size_t>(r - 1) * kRecordLength < bytes.size(); ++r) {
                // Record r starts at byte (r - 1) * kRecordLength. Record 1 is copied like the
                // others, so the count comes from the supplied file too.
                files.recordBuffer = bytes.substr(static_cast<std::size_t>(r - 1) * kRecordLength, kRecordLength);
                writeRecord(files, r);
            }
            commitRecords(files);
            closeFiles(files);
            // One less than the number of records, because record 1 is no word: 101 records are
            // shown as 100 words.
            part = name + " (" + wordsText(static_cast<int>(bytes.size() / kRecordLength) - 1) + ")";
        } catch (const NumberedError& error) {
            problemLine(output, errorDescription(error));
            part = name + " unchanged";
            failed = true;
        } catch (const std::runtime_error& error) {
            problemLine(output, error.what());
            part = name + " unchanged";
            failed = true;
        }
        summary += (length == kShortest ? " " : ", ") + part;
    }
    summary += ".\n";
    std::fputs(summary.c_str(), output.out);
    std::fflush(output.out);
    return failed ? 1 : 0;
}

}  // namespace zeph
