/*
 * Checks how argument lists become a CommandLine and how the actions that only answer are carried
 * out. The parsing tests run tables through parseCommandLine and compare the action, the game
 * directory and the word list; no stream is involved there. The answering tests pass an action
 * straight to answerCommandLine with two streams and check the returned status and what each
 * stream received, mostly through MemoryFile. The remaining tests read usageText and versionText
 * directly, so that the answering tests need only compare against those functions.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "shell/CommandLine.h"

namespace zeph {
namespace {

// One row of the table. The directory is compared only when the action is Run, so the empty string
// in the other rows makes no claim.
struct ParseCase {
    std::vector<const char*> args;
    CommandLineAction action;
    std::string gameDirectory;
};

// Labels a failing row. The brackets keep an empty argument visible: {"--dir", ""} reads "[--dir]
// []", while no arguments at all read "(none)".
std::string joined(const std::vector<const char*>& args) {
    std::string text;
    for (const char* arg : args) text += std::string(text.empty() ? "" : " ") + "[" + arg + "]";
    return text.empty() ? "(none)" : text;
}

// The rows fix a strict left-to-right reading. An option may be shortened ("--vers"), but not
// lengthened or written in capitals. The argument after "--dir" is its value even when it looks
// like an option, and a later "--dir" replaces an earlier one. Order decides between answers:
// "--help" before "--version" shows help, while "--bogus" before "--help" is refused.
TEST(CommandLine, LongOptionsDirAndTheEndOfOptions) {
    const std::vector<ParseCase> cases{
        {{}, CommandLineAction::Run, ""},
        {{"--help"}, CommandLineAction::ShowHelp, ""},
        {{"--version"}, CommandLineAction::ShowVersion, ""},
        {{"--h"}, CommandLineAction::ShowHelp, ""},
        {{"--vers"}, CommandLineAction::ShowVersion, ""},
        {{"--dir", "/srv/z"}, CommandLineAction::Run, "/srv/z"},
        {{"--dir=games"}, CommandLineAction::Run, "games"},
        {{"--d", "x"}, CommandLineAction::Run, "x"},
        {{"--dir", "--help"}, CommandLineAction::Run, "--help"},
        {{"--dir", "a", "--dir", "b"}, CommandLineAction::Run, "b"},
        {{"--"}, CommandLineAction::Run, ""},
        {{"--dir", "a", "--"}, CommandLineAction::Run, "a"},
        // The first answering option wins; what follows is not looked at.
        {{"--help", "--version"}, CommandLineAction::ShowHelp, ""},
        {{"--version", "x"}, CommandLineAction::ShowVersion, ""},
        {{"--dir", "a", "--help"}, CommandLineAction::ShowHelp, ""},
        // Refused: unknown options, short options, operands, a missing DIR.
        {{"--bogus"}, CommandLineAction::Refuse, ""},
        {{"-h"}, CommandLineAction::Refuse, ""},
        {{"--HELP"}, CommandLineAction::Refuse, ""},
        {{"--helpx"}, CommandLineAction::Refuse, ""},
        {{"--help=yes"}, CommandLineAction::Refuse, ""},
        {{"--=x"}, CommandLineAction::Refuse, ""},
        {{"FILE3"}, CommandLineAction::Refuse, ""},
        {{"-"}, CommandLineAction::Refuse, ""},
        {{""}, CommandLineAction::Refuse, ""},
        {{"--dir"}, CommandLineAction::Refuse, ""},
        {{"--dir="}, CommandLineAction::Refuse, ""},
        {{"--dir", ""}, CommandLineAction::Refuse, ""},
        {{"--dir", "a", "extra"}, CommandLineAction::Refuse, ""},
        {{"--", "--help"}, CommandLineAction::Refuse, ""},
        {{"--bogus", "--help"}, CommandLineAction::Refuse, ""},
    };
    for (const ParseCase& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << joined(c.args);
        if (c.action == CommandLineAction::Run) {
            EXPECT_EQ(line.gameDirectory, c.gameDirectory) << joined(c.args);
        }
    }
}

// Unlike "--dir", which may be repeated, a word-list action may be given once only, even when the
// same one comes twice. The directory may stand before or after it.
TEST(CommandLine, WordListActionsTakeOneListAndGoWithDir) {
    struct WordCase {
        std::vector<const char*> args;
        CommandLineAction action;
        std::string wordList;
        std::string gameDirectory;
    };
    const std::vector<WordCase> cases{
        {{"--add-words", "class.txt"}, CommandLineAction::AddWords, "class.txt", ""},
        {{"--add-words=class.txt"}, CommandLineAction::AddWords, "class.txt", ""},
        {{"--a", "-"}, CommandLineAction::AddWords, "-", ""},
        {{"--new-words", "w", "--dir", "d"}, CommandLineAction::NewWords, "w", "d"},
        {{"--dir=d", "--n=w"}, CommandLineAction::NewWords, "w", "d"},
        {{"--restore-words"}, CommandLineAction::RestoreWords, "", ""},
        {{"--dir", "d", "--r"}, CommandLineAction::RestoreWords, "", "d"},
        // A list named like an option is a list.
        {{"--add-words", "--help"}, CommandLineAction::AddWords, "--help", ""},
        {{"--add-words", "w", "--help"}, CommandLineAction::ShowHelp, "w", ""},
        // Refused: no list, an empty one, two actions, a value for restore, an operand.
        {{"--add-words"}, CommandLineAction::Refuse, "", ""},
        {{"--add-words="}, CommandLineAction::Refuse, "", ""},
        {{"--new-words", ""}, CommandLineAction::Refuse, "", ""},
        {{"--add-words", "a", "--new-words", "b"}, CommandLineAction::Refuse, "", ""},
        {{"--add-words", "a", "--add-words", "b"}, CommandLineAction::Refuse, "", ""},
        {{"--restore-words", "--add-words", "a"}, CommandLineAction::Refuse, "", ""},
        {{"--restore-words=yes"}, CommandLineAction::Refuse, "", ""},
        {{"--add-words", "a", "b"}, CommandLineAction::Refuse, "", ""},
    };
    for (const WordCase& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action) << joined(c.args);
        // Compared for every row, refusals included: after "--add-words a --new-words b" the list
        // must be empty again, not "a". Help keeps the list read before it, hence "w".
        EXPECT_EQ(line.wordList, c.wordList) << joined(c.args);
        // A refusal or a help answer uses no game directory, so its value is left open.
        if (c.action != CommandLineAction::Refuse && c.action != CommandLineAction::ShowHelp) {
            EXPECT_EQ(line.gameDirectory, c.gameDirectory) << joined(c.args);
        }
    }
}

// Standard output or error as a text in memory.
class MemoryFile {
public:
    // The stream keeps the addresses of data_ and size_ and updates both on a flush or close, so
    // the object must stay where it is while the stream is open.
    MemoryFile() : file_(open_memstream(&data_, &size_)) {}
    // Closing comes first because it still writes to the buffer and its two variables. The buffer
    // is not released by fclose; it belongs to the caller and needs free.
    ~MemoryFile() {
        std::fclose(file_);
        std::free(data_);
    }
    // A copy would close the same stream and free the same buffer a second time.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::FILE* file() { return file_; }
    // Without the flush, data_ and size_ may lag behind what was written. The stream stays open,
    // so more can be written and read again.
    std::string text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    // Declared before file_ because members are initialised in this order: the null and the zero
    // must be in place before open_memstream receives the addresses.
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZero) {
    MemoryFile out, err;
    EXPECT_EQ(answerCommandLine(CommandLineAction::ShowHelp, out.file(), err.file()), 0);
    EXPECT_EQ(out.text(), usageText());
    EXPECT_EQ(err.text(), "");

    // A fresh pair, since the first still holds the help text and would put it before the version.
    MemoryFile vout, verr;
    EXPECT_EQ(answerCommandLine(CommandLineAction::ShowVersion, vout.file(), verr.file()), 0);
    EXPECT_EQ(vout.text(), versionText());
    EXPECT_EQ(verr.text(), "");
}

TEST(CommandLine, VersionInTheGnuForm) {
    std::istringstream lines(versionText());
    std::vector<std::string> text;
    for (std::string line; std::getline(lines, line);) text.push_back(line);
    // Stops the test here if lines are missing, as the checks below index the first three.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text[0], std::string("zephorandum ") + ZEPH_VERSION);
    // rfind with position 0 can match only at the start, so this asks for a prefix and leaves the
    // rest of the line, such as a year, open.
    EXPECT_EQ(text[1].rfind("Copyright (C) ", 0), 0u) << text[1];
    EXPECT_NE(text[1].find("the Zephorandum authors"), std::string::npos) << text[1];
    EXPECT_EQ(text[2].rfind("License MIT", 0), 0u) << text[2];
    EXPECT_EQ(text.back(), "There is NO WARRANTY, to the extent permitted by law.");
}

// Opening /dev/full succeeds and writing to it fails. A short text first sits in the stream's
// buffer, so the error may appear only at a flush; status 1 therefore needs the result of the
// flush, not just of the write call.
TEST(CommandLine, HelpOrVersionThatCannotBeWrittenFailsWithStatusOne) {
    for (CommandLineAction action : {CommandLineAction::ShowHelp, CommandLineAction::ShowVersion}) {
        // Standard output on a full disk.
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        MemoryFile err;
        EXPECT_EQ(answerCommandLine(action, full, err.file()), 1);
        // The caller's stream is still open after the call and is closed here.
        std::fclose(full);
        EXPECT_EQ(err.text().rfind("zephorandum: write error: ", 0), 0u) << err.text();
    }
}

// Status 2 keeps a refusal apart from a failed write, which gives 1. The exact comparison also
// rules out any further line from answerCommandLine.
TEST(CommandLine, RefusalIsOneTryHelpLineOnStandardErrorWithStatusTwo) {
    MemoryFile out, err;
    EXPECT_EQ(answerCommandLine(CommandLineAction::Refuse, out.file(), err.file()), 2);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "Try 'zephorandum --help' for more information.\n");
}

TEST(CommandLine, UsageNamesTheGameItsFilesAndTheEnvironment) {
    const std::string usage = usageText();
    for (const char* word :
         {"Usage: zephorandum", "word-deduction game", "game directory", "FILE3", "TOPTEN", "XDG_DATA_HOME",
          "ZEPHORANDUM_DIR", "NO_COLOR", "ESCDELAY", "ZEPHORANDUM_AUDIO", "ZEPHORANDUM_PRINTER", "--dir DIR", "--help",
          "--version", "--add-words FILE", "--new-words FILE", "--restore-words"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    std::istringstream lines(usage);
    // The line end is not counted: 80 bytes pass and 81 fail.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace zeph
