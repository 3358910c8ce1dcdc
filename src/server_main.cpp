// The game server's entry. Started by a player or a service manager it
// serves (server/Server.h); started by the server itself with
// --session-fd it is one session's program on the socket it was handed.
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "remote/RemoteHost.h"
#include "remote/RemoteProtocol.h"
#include "server/Server.h"
#include "server/ServerOptions.h"
#include "shell/CommandLine.h"
#include "shell/GameDirectory.h"
#include "shell/Program.h"
#include "shell/Shell.h"

#ifndef ZEPH_DATA_FROM_BINDIR
#define ZEPH_DATA_FROM_BINDIR ""
#endif
#ifndef ZEPH_SITE_FROM_BINDIR
#define ZEPH_SITE_FROM_BINDIR ""
#endif

namespace {

std::string ownExecutable() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

// One session: the program on the remote host, as a terminal runs it.
int runSession(std::span<const char* const> args) {
    int fd = -1;
    bool monochrome = false;
    bool wordFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--session-fd" && i + 1 < args.size()) {
            fd = std::atoi(args[++i]);
        } else if (arg == "--mono") {
            monochrome = true;
        } else if (arg == "--word-files") {
            wordFiles = true;
        }
    }
    if (fd < 0) return 2;
    std::signal(SIGPIPE, SIG_IGN);
    std::string failure;
    int status = 1;
    {
        zeph::RemoteHost host(fd, {monochrome});
        zeph::Program program(host);
        program.wordFileMenusAllowed = wordFiles;
        status = zeph::runProgram(program);
        failure = program.errors.failure;
        // What the terminal game writes on standard error, for the page.
        if (!failure.empty()) host.send(R"({"t":"failure","text":)" + zeph::remote::jsonString(failure) + "}");
    }
    if (!failure.empty()) std::fprintf(stderr, "zephorandum: %s\n", failure.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::span<const char* const> args;
    if (argc > 1) args = {argv + 1, static_cast<std::size_t>(argc - 1)};
    if (!args.empty() && std::string_view(args[0]) == "--session-fd") return runSession(args);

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
    if (char* site = ::realpath(options.siteDirectory.c_str(), nullptr)) {
        options.siteDirectory = site;
        std::free(site);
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
    return zeph::server::runServer(options);
}
