// The program's entry: answers --help and --version, otherwise builds the real
// machine and runs the game on it.
#include <cstdio>
#include <exception>
#include <span>
#include <utility>

#include "shell/CommandLine.h"
#include "shell/Shell.h"
#include "terminal/QueueSpeaker.h"
#include "terminal/TerminalHost.h"

int main(int argc, char** argv) {
    std::span<const char* const> args;
    if (argc > 1) args = {argv + 1, static_cast<std::size_t>(argc - 1)};
    zeph::CommandLineAction action = zeph::parseCommandLine(args);
    if (action != zeph::CommandLineAction::Run) {
        // Plain stdio: the iostreams' start-up would cost every run time.
        const zeph::CommandLineAnswer answer = zeph::answerCommandLine(action, args);
        std::fputs(answer.out.c_str(), stdout);
        std::fputs(answer.err.c_str(), stderr);
        return answer.status;
    }

    int status = 1;
    try {
        zeph::TerminalHost::Options options;
        options.makeSpeaker = [] { return zeph::makeSpeaker(); };
        zeph::TerminalHost host(std::move(options));
        status = zeph::runProgram(host);
    } catch (const std::exception& e) {
        // The host is gone by now, so the terminal is back to normal.
        std::fprintf(stderr, "zephorandum: %s\n", e.what());
        return 1;
    }
    return status;
}
