// A class's own words from a plain text file, and the supplied word files
// put back: the command-line actions --add-words, --new-words and
// --restore-words. They work on the word files of the current directory
// through the same locked operations as the word-file menus, and report on
// standard output (one summary line) and standard error (one line for each
// word left out, each problem).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zeph {

// Why a word of a list is not added.
enum class WordRefusal { TooShort, TooLong, NotLetters, AlreadyThere, FileFull, FileProblem };

// The words of a list as they were written, in order.
struct ListedWord {
    std::string text;
    // The line it stands on, from 1.
    int line = 0;
};

struct ParsedWordList {
    // The words that can go into a word file: 3 to 6 letters, in capitals.
    std::vector<std::pair<std::string, ListedWord>> words;
    // The others, with the reason.
    std::vector<std::pair<ListedWord, WordRefusal>> refused;
};

// Splits a list at blanks, tabs, commas and line ends (LF, CR LF or CR; a
// UTF-8 byte order mark at the start is skipped). Letters a to z are taken
// as capitals; a word holding any other character, an accented letter
// included, is refused, as is a word shorter than 3 or longer than 6
// letters.
ParsedWordList parseWordList(std::string_view text);

// The reason as the refusal line gives it.
std::string refusalText(WordRefusal refusal, std::string_view fileName = {});

// Reads a whole file of at most `limit` - 1 bytes (not through a link to
// nothing, not a FIFO); false when it cannot be read or is larger.
bool readPlainFile(const std::string& path, std::string& bytes, std::size_t limit);

// Where a word-list action writes and how it is told "yes".
struct WordListOutput {
    std::FILE* out;
    std::FILE* err;
    // The name of the list for the refusal lines.
    std::string listName;
};

// Adds the words of `list` to the word files of their lengths, each
// appended at once under the file's lock, as the add dialog appends them.
// Returns the exit status: 0 when every word was added or was there
// already, 1 otherwise.
int addWordList(std::string_view list, const WordListOutput& output);
// Replaces the word file of each length the list has a word for by a file
// of the count record and those words, in one step; the other files stay
// as they are. Same status as addWordList.
int newWordList(std::string_view list, const WordListOutput& output);

// What restoring the supplied word files would lose, one line a file
// ("FILE4: 12 words of your own and 3 used words will be lost"), in the
// directory holding the supplied files `supplied`. Empty when every file
// already is the supplied one. Throws std::runtime_error when a supplied
// file cannot be read.
std::vector<std::string> restoreLosses(const std::string& supplied);
// Replaces each word file that differs from the supplied one by a copy of
// it, in one step under the file's lock. Returns the exit status (1 after
// a problem, which is reported).
int restoreWordFiles(const std::string& supplied, const WordListOutput& output);

}  // namespace zeph
