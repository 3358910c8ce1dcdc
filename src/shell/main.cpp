// Builds the real machine and runs the program on it.
#include <cstdio>
#include <exception>
#include <utility>

#include "host/TerminalHost.h"
#include "shell/Shell.h"

int main() {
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
