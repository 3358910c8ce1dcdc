// The program's entry: answers --help and --version, changes into the game
// directory (filling it with the supplied files when installed), then runs
// a word list action there, or builds the real machine and runs the game on
// it.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/Error.h"
#include "host/FileIo.h"
#include "shell/CommandLine.h"
#include "shell/GameDirectory.h"
#include "shell/Program.h"
#include "shell/Shell.h"
#include "shell/WordLists.h"
#include "terminal/QueueSpeaker.h"
#include "terminal/TerminalHost.h"

#ifndef ZEPH_DATA_FROM_BINDIR
#define ZEPH_DATA_FROM_BINDIR ""
#endif

namespace {

const char* homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_dir : nullptr;
}

// The running program's path, from /proc; empty where that cannot tell.
std::string ownExecutable() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Writes "zephorandum: LINE" on standard error, LINE escaped: it may repeat
// what the user or another user chose (a directory, a file name, TERM).
void report(const std::string& line) {
    std::fprintf(stderr, "zephorandum: %s\n", zeph::escapedForTerminal(line).c_str());
}

// Changes into the game directory; false after a report on standard error.
// `supplied` gets the directory of the supplied files (empty for a program
// that is not installed).
bool enterGameDirectory(const std::string& dirOption, const char* argv0, std::string& supplied) {
    try {
        std::string executable = ownExecutable();
        if (executable.empty()) executable = zeph::locateExecutable(argv0 != nullptr ? argv0 : "", std::getenv("PATH"));
        supplied = zeph::suppliedDataDirectory(executable, ZEPH_DATA_FROM_BINDIR);
        const zeph::GameDirectoryChoice choice =
            zeph::chooseGameDirectory(dirOption, std::getenv("ZEPHORANDUM_DIR"), !supplied.empty(),
                                      std::getenv("XDG_DATA_HOME"), homeDirectory());
        // The directory that was seeded, not whatever its name leads to now.
        const zeph::FileHandle dir = zeph::prepareGameDirectory(choice, supplied);
        if (dir.get() >= 0 && ::fchdir(dir.get()) != 0) {
            report("cannot enter the game directory '" + choice.path + "': " + std::strerror(errno));
            return false;
        }
    } catch (const std::exception& e) {
        report(e.what());
        return false;
    }
    return true;
}

// The longest word list read: far more than the four files can take.
constexpr std::size_t kWordListLimit = 4U << 20U;

// Reads the list named on the command line ("-": standard input) before the
// entry changes directory; false after a report on standard error.
bool readWordList(const std::string& name, std::string& text) {
    std::FILE* in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "zephorandum: cannot read the word list '%s': %s\n",
                     zeph::escapedForTerminal(name).c_str(), std::strerror(errno));
        return false;
    }
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0 && text.size() <= kWordListLimit)
        text.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    const int cause = errno;
    if (in != stdin) std::fclose(in);
    if (failed || text.size() > kWordListLimit) {
        std::fprintf(stderr, "zephorandum: cannot read the word list '%s': %s\n",
                     zeph::escapedForTerminal(name).c_str(),
                     failed ? std::strerror(cause) : "larger than 4 MiB, not a word list");
        return false;
    }
    return true;
}

// Says what restoring loses and asks on the terminal (or reads the answer
// from standard input); true for yes.
bool confirmRestore(const std::string& supplied) {
    const std::vector<std::string> losses = zeph::restoreLosses(supplied);
    if (losses.empty()) {
        std::puts("The word files already are the supplied ones.");
        return false;
    }
    for (const std::string& loss : losses) std::printf("%s\n", zeph::escapedForTerminal(loss).c_str());
    std::fputs("Replace these word files with the supplied ones (y or n)? ", stdout);
    std::fflush(stdout);
    char answer[64];
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        std::puts("");
        return false;
    }
    return answer[0] == 'y' || answer[0] == 'Y';
}

int runWordListAction(const zeph::CommandLine& line, const std::string& list, const std::string& supplied) {
    const zeph::WordListOutput output{stdout, stderr, line.wordList == "-" ? "standard input" : line.wordList};
    try {
        switch (line.action) {
        case zeph::CommandLineAction::AddWords: return zeph::addWordList(list, output);
        case zeph::CommandLineAction::NewWords: return zeph::newWordList(list, output);
        case zeph::CommandLineAction::RestoreWords:
            if (supplied.empty()) {
                std::fputs("zephorandum: this program is not installed, so it has no supplied word files\n", stderr);
                return 1;
            }
            if (!confirmRestore(supplied)) {
                std::puts("Nothing changed.");
                return 0;
            }
            return zeph::restoreWordFiles(supplied, output);
        default: return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephorandum: %s\n", zeph::escapedForTerminal(e.what()).c_str());
        return 1;
    }
}

}  // namespace

// What the C++ runtime calls for an exception nobody catches (a fault: every
// failure the program expects is caught). Its own handler names the
// exception's type, which takes the runtime's demangler, about 40 kB of the
// binary and of what stays in memory; this one tells the exception's text.
// abort() then ends the program, its signal handler putting the terminal
// back first.
namespace __cxxabiv1 {
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the runtime's own name
std::terminate_handler __terminate_handler = [] {
    try {
        if (std::current_exception()) std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephorandum: %s\n", e.what());
    } catch (...) {
    }
    std::abort();
};
}  // namespace __cxxabiv1

int main(int argc, char** argv) {
    std::span<const char* const> args;
    if (argc > 1) args = {argv + 1, static_cast<std::size_t>(argc - 1)};
    const zeph::CommandLine line = zeph::parseCommandLine(args);
    const bool wordListAction = line.action == zeph::CommandLineAction::AddWords ||
                                line.action == zeph::CommandLineAction::NewWords ||
                                line.action == zeph::CommandLineAction::RestoreWords;
    if (line.action != zeph::CommandLineAction::Run && !wordListAction) {
        return zeph::answerCommandLine(line.action, stdout, stderr);
    }
    std::string list;
    if (!line.wordList.empty() && !readWordList(line.wordList, list)) return 1;
    std::string supplied;
    if (!enterGameDirectory(line.gameDirectory, argv[0], supplied)) return 1;
    if (wordListAction) {
        const int status = runWordListAction(line, list, supplied);
        // A summary that could not be written is a failure, as for --help.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            std::fprintf(stderr, "zephorandum: write error: %s\n", std::strerror(errno));
            return 1;
        }
        return status;
    }

    int status = 1;
    // Written once the terminal is back to normal.
    std::string failure;
    std::string soundProblem;
    try {
        zeph::TerminalHost::Options options;
        options.makeSpeaker = [] { return zeph::makeSpeaker(); };
        zeph::TerminalHost host(std::move(options));
        {
            zeph::Program program(host);
            status = zeph::runProgram(program);
            failure = program.errors.failure;
        }
        soundProblem = host.soundProblem();
    } catch (const std::exception& e) {
        // The host is gone by now, so the terminal is back to normal.
        report(e.what());
        return 1;
    }
    if (!failure.empty()) report(failure);
    if (!soundProblem.empty()) report(soundProblem);
    return status;
}
