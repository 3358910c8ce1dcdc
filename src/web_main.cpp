// The browser build's entry: opens the game directory in the browser's
// storage and runs the program on the page, again and again: every ending
// leaves its last screen and offers to start once more.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "game/TopTen.h"
#include "host/Error.h"
#include "shell/GameDirectory.h"
#include "shell/Program.h"
#include "shell/Shell.h"
#include "web/WebHost.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileCheck.h"

// Called by the page before it imports a file into the game directory:
// what is wrong with `size` bytes as the game's file `name` (a word file or
// TOPTEN), or an empty text when they are fine. The text lives until the
// next call.
extern "C" const char* zeph_import_problem(const char* name, const char* bytes, int size) {
    static std::string problem;
    const std::string_view file(name);
    const std::string_view content(bytes, static_cast<std::size_t>(size));
    problem.clear();
    if (file == zeph::kTopTenFile) problem = zeph::topTenProblem(content);
    for (int length = 3; length <= 6; ++length) {
        if (file == zeph::wordFileName(length)) problem = zeph::wordFileProblem(content, length);
    }
    return problem.c_str();
}

// The game directory in the browser's storage, filled with the supplied
// files (embedded under /seed) as the terminal game's directory is, made the
// current directory; and what the printer printed in earlier visits shown.
void openDirectory() {
    try {
        const zeph::GameDirectoryChoice directory{zeph::openGameDirectory(), false};
        zeph::prepareGameDirectory(directory, "/seed");
        zeph::enterGameDirectory(directory.path.c_str());
        zeph::showStoredPrintout("LPT1");
    } catch (const std::exception& e) {
        zeph::stopForGood("zephorandum: the game directory cannot be opened: " + zeph::escapedForTerminal(e.what()));
    }
}

int main() {
    // The title shows as soon as this page may play; the directory is read
    // from storage meanwhile and is ready before the first key.
    zeph::claimGameDirectory();
    bool first = true;
    for (;;) {
        std::string failure;
        {
            zeph::WebHost host(first ? openDirectory : std::function<void()>{});
            first = false;
            zeph::Program program(host);
            zeph::runProgram(program);
            // As the terminal game writes it on standard error.
            if (!program.errors.failure.empty())
                failure = "zephorandum: " + zeph::escapedForTerminal(program.errors.failure);
        }
        zeph::offerRestart(failure);
    }
}
