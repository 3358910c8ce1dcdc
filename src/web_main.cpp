// The browser build's entry: opens the game directory in the browser's
// storage and runs the program on the page, again and again: every ending
// leaves its last screen and offers to start once more.
#include <cstdio>
#include <exception>
#include <string>

#include "host/Error.h"
#include "shell/GameDirectory.h"
#include "shell/Program.h"
#include "shell/Shell.h"
#include "web/WebHost.h"

int main() {
    try {
        // Filled with the supplied files (embedded under /seed) as the
        // terminal game's directory is.
        const zeph::GameDirectoryChoice directory{"/zephorandum", false};
        zeph::openGameDirectory(directory.path.c_str());
        zeph::prepareGameDirectory(directory, "/seed");
        zeph::enterGameDirectory(directory.path.c_str());
        zeph::showStoredPrintout("LPT1");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephorandum: the game directory cannot be opened: %s\n",
                     zeph::escapedForTerminal(e.what()).c_str());
        return 1;
    }
    for (;;) {
        std::string failure;
        {
            zeph::WebHost host;
            zeph::Program program(host);
            zeph::runProgram(program);
            // As the terminal game writes it on standard error.
            if (!program.errors.failure.empty())
                failure = "zephorandum: " + zeph::escapedForTerminal(program.errors.failure);
        }
        zeph::offerRestart(failure);
    }
}
