// The program's entry: answers --help and --version, otherwise runs the game
// on the real terminal.
#include <iostream>
#include <span>

#include "host/TerminalHost.h"
#include "shell/CommandLine.h"
#include "shell/Shell.h"

int main(int argc, char** argv) {
    std::span<const char* const> args;
    if (argc > 1) args = {argv + 1, static_cast<std::size_t>(argc - 1)};
    zeph::CommandLineAction action = zeph::parseCommandLine(args);
    if (action != zeph::CommandLineAction::Run) return zeph::answerCommandLine(action, args, std::cout, std::cerr);
    zeph::TerminalHost host;
    return zeph::runProgram(host);
}
