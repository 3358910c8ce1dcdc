// The game server's entry: answers the command line, fills and enters the
// game directory, finds the page and the session program, then serves
// (server/Server.h).
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "server/Server.h"
#include "server/ServerOptions.h"
#include "shell/CommandLine.h"
#include "shell/GameDirectory.h"

#ifndef ZEPH_DATA_FROM_BINDIR
#define ZEPH_DATA_FROM_BINDIR ""
#endif
#ifndef ZEPH_SITE_FROM_BINDIR
#define ZEPH_SITE_FROM_BINDIR ""
#endif
#ifndef ZEPH_SESSION_FROM_BINDIR
#define ZEPH_SESSION_FROM_BINDIR ""
#endif

namespace {

std::string ownExecutable() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    std::span<const char* const> args;
    if (argc > 1) args = {argv + 1, static_cast<std::size_t>(argc - 1)};

    const zeph::server::ServerCommandLine line = zeph::server::parseServerCommandLine(args);
    switch (line.action) {
    case zeph::server::ServerAction::ShowHelp: std::fputs(zeph::server::serverUsageText().c_str(), stdout); return 0;
    case zeph::server::ServerAction::ShowVersion: std::fputs(zeph::versionText().c_str(), stdout); return 0;
    case zeph::server::ServerAction::Refuse:
        std::fprintf(stderr, "zephorandum-server: %s\nTry 'zephorandum-server --help' for more information.\n",
                     line.error.c_str());
        return 2;
    case zeph::server::ServerAction::Serve: break;
    }
    zeph::server::ServerOptions options = line.options;
    const std::string executable = ownExecutable();
    const std::string supplied = zeph::suppliedDataDirectory(executable, ZEPH_DATA_FROM_BINDIR);
    if (options.siteDirectory.empty()) {
        options.siteDirectory = zeph::suppliedDataDirectory(executable, ZEPH_SITE_FROM_BINDIR);
        if (options.siteDirectory.empty()) {
            std::fprintf(stderr,
                         "zephorandum-server: the page's files are not installed here; name them with --site\n");
            return 1;
        }
    }
    // The session program lies beside the server in a build tree, where the
    // install rules put it otherwise.
    const std::string here = executable.substr(0, executable.rfind('/') + 1);
    const std::string relative = ZEPH_SESSION_FROM_BINDIR;
    options.sessionProgram = here + "zephorandum-session";
    if (::access(options.sessionProgram.c_str(), X_OK) != 0 && !relative.empty()) {
        options.sessionProgram = relative.starts_with('/') ? relative : here + relative;
    }
    if (::access(options.sessionProgram.c_str(), X_OK) != 0) options.sessionProgram.clear();
    if (options.sessionProgram.empty()) {
        std::fprintf(stderr, "zephorandum-server: the session program zephorandum-session is not installed here\n");
        return 1;
    }
    // Files named on the command line are found from where the server was
    // started, not from the game directory it enters.
    for (std::string* path : {&options.siteDirectory, &options.passwordFile, &options.teacherPasswordFile,
                              &options.certFile, &options.keyFile}) {
        if (path->empty()) continue;
        if (char* full = ::realpath(path->c_str(), nullptr)) {
            *path = full;
            std::free(full);
        }
    }
    try {
        zeph::prepareGameDirectory({options.gameDirectory, false}, supplied);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephorandum-server: %s\n", e.what());
        return 1;
    }
    if (::chdir(options.gameDirectory.c_str()) != 0) {
        std::fprintf(stderr, "zephorandum-server: cannot enter the game directory '%s': %s\n",
                     options.gameDirectory.c_str(), std::strerror(errno));
        return 1;
    }
    // Two descriptors a player (the connection, the session's socket): the
    // soft limit goes up to the hard one, so --max-players is the limit.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    return zeph::server::runServer(options);
}
