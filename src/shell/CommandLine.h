// The command line, GNU style: --help, --version, --dir DIR and the word
// list actions --add-words FILE, --new-words FILE and --restore-words (long
// options may be abbreviated), "--" ends the options, and the game takes no
// operands.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace zeph {

enum class CommandLineAction { Run, ShowHelp, ShowVersion, AddWords, NewWords, RestoreWords, Refuse };

struct CommandLine {
    CommandLineAction action = CommandLineAction::Run;
    // The game directory given with --dir; empty without one.
    std::string gameDirectory;
    // The list of --add-words or --new-words ("-" for standard input).
    std::string wordList;
};

// `args` are the arguments after the program's name. They are read from the
// left: the first --help or --version is answered and what follows it is not
// looked at; an unknown option, a missing DIR or FILE, a second word list
// action or an operand refuses.
CommandLine parseCommandLine(std::span<const char* const> args);

std::string usageText();
std::string versionText();

// The one line an unusable command line gets on standard error.
inline constexpr std::string_view kTryHelpLine = "Try 'zephorandum --help' for more information.\n";

// Answers everything but Run and the word list actions: the usage or the version on `out` with status
// 0 (1 with a report on `err` when `out` cannot take it), or the try-help
// line on `err` with status 2. Plain stdio: the iostreams' start-up would
// cost every run time, and their locale machinery most of the binary.
int answerCommandLine(CommandLineAction action, std::FILE* out, std::FILE* err);

}  // namespace zeph
