// The command line. The game takes no arguments; only --help and --version
// are answered, and anything else is refused with the usage.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zeph {

enum class CommandLineAction { Run, ShowHelp, ShowVersion, Refuse };

// `args` are the arguments after the program's name.
CommandLineAction parseCommandLine(std::span<const char* const> args);

std::string usageText();
std::string versionText();

// What the program prints for everything but Run, and its exit status.
struct CommandLineAnswer {
    std::string out;  // for standard output
    std::string err;  // for standard error
    int status = 0;
};

// The usage or the version for standard output with status 0, or the usage
// for standard error with status 2.
CommandLineAnswer answerCommandLine(CommandLineAction action, std::span<const char* const> args);

}  // namespace zeph
