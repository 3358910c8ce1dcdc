// The command line. The game takes no arguments; only --help and --version
// are answered, and anything else is refused with the usage.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace zeph {

enum class CommandLineAction { Run, ShowHelp, ShowVersion, Refuse };

// `args` are the arguments after the program's name.
CommandLineAction parseCommandLine(std::span<const char* const> args);

std::string usageText();
std::string versionText();

// Answers everything but Run: the usage or the version on `out` with status
// 0, or the usage on `err` with status 2.
int answerCommandLine(CommandLineAction action, std::span<const char* const> args, std::ostream& out,
                      std::ostream& err);

}  // namespace zeph
