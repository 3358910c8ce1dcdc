// The browser build's entry: opens the game directory in the browser's
// storage and runs the program on the page, again and again: every ending
// leaves its last screen and offers to start once more. The page's word
// list actions run inside it, at its waits for a key.
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "game/TopTen.h"
#include "host/Error.h"
#include "shell/GameDirectory.h"
#include "shell/Program.h"
#include "shell/Shell.h"
#include "shell/WordLists.h"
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

namespace {

constexpr const char* kSuppliedDirectory = "/seed";
// As for the terminal game's --add-words: far more than the files can take.
constexpr std::size_t kWordListLimit = 4U << 20U;

// The file panel's word list actions, run on the game directory when the
// program waits for a key: 1 adds the list in /tmp/word-list (named by
// /tmp/word-list.name), 2 makes fresh
// word files of it, 3 puts the supplied word files back, 4 only tells what
// that would lose. The summary and the lines for the words left out go to
// /tmp/word-list.out and /tmp/word-list.err, as the terminal game prints
// them; the result is the exit status the terminal game would give.
int wordListRequest(int action) {
    std::FILE* out = std::fopen("/tmp/word-list.out", "w");
    std::FILE* err = std::fopen("/tmp/word-list.err", "w");
    if (out == nullptr || err == nullptr) return 1;
    int status = 1;
    try {
        std::string list;
        std::string name;
        zeph::readPlainFile("/tmp/word-list", list, kWordListLimit);
        zeph::readPlainFile("/tmp/word-list.name", name, 4096);
        const zeph::WordListOutput output{out, err, name.empty() ? "the list" : name};
        switch (action) {
        case 1: status = zeph::addWordList(list, output); break;
        case 2: status = zeph::newWordList(list, output); break;
        case 3: status = zeph::restoreWordFiles(kSuppliedDirectory, output); break;
        case 4:
            for (const std::string& loss : zeph::restoreLosses(kSuppliedDirectory)) {
                std::fprintf(out, "%s\n", loss.c_str());
            }
            status = 0;
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        std::fprintf(err, "zephorandum: %s\n", e.what());
        status = 1;
    }
    std::fclose(out);
    std::fclose(err);
    return status;
}

// The game directory in the browser's storage, filled with the supplied
// files (embedded under /seed) as the terminal game's directory is, made the
// current directory; and what the printer printed in earlier visits shown.
void openDirectory() {
    try {
        const zeph::GameDirectoryChoice directory{zeph::openGameDirectory(), false};
        zeph::prepareGameDirectory(directory, kSuppliedDirectory);
        zeph::enterGameDirectory(directory.path.c_str());
        zeph::showStoredPrintout("LPT1");
    } catch (const std::exception& e) {
        zeph::stopForGood("zephorandum: the game directory cannot be opened: " + zeph::escapedForTerminal(e.what()));
    }
}

}  // namespace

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
            host.setPageRequests(wordListRequest);
            zeph::Program program(host);
            zeph::runProgram(program);
            // As the terminal game writes it on standard error.
            if (!program.errors.failure.empty())
                failure = "zephorandum: " + zeph::escapedForTerminal(program.errors.failure);
        }
        zeph::offerRestart(failure);
    }
}
