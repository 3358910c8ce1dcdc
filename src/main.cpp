// The program's entry: answers --help and --version, changes into the game
// directory (filling it with the supplied files when installed), then builds
// the real machine and runs the game on it.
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

#include "host/Error.h"
#include "host/FileIo.h"
#include "shell/CommandLine.h"
#include "shell/GameDirectory.h"
#include "shell/Program.h"
#include "shell/Shell.h"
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
bool enterGameDirectory(const std::string& dirOption, const char* argv0) {
    try {
        std::string executable = ownExecutable();
        if (executable.empty()) executable = zeph::locateExecutable(argv0 != nullptr ? argv0 : "", std::getenv("PATH"));
        const std::string supplied = zeph::suppliedDataDirectory(executable, ZEPH_DATA_FROM_BINDIR);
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

}  // namespace

int main(int argc, char** argv) {
    std::span<const char* const> args;
    if (argc > 1) args = {argv + 1, static_cast<std::size_t>(argc - 1)};
    const zeph::CommandLine line = zeph::parseCommandLine(args);
    if (line.action != zeph::CommandLineAction::Run) return zeph::answerCommandLine(line.action, stdout, stderr);
    if (!enterGameDirectory(line.gameDirectory, argv[0])) return 1;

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
