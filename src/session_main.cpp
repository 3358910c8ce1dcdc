// A session's program: started by the game server with one end of a socket
// pair as descriptor --session-fd, it runs the game on a RemoteHost there,
// as the terminal game runs it on a terminal. It reads nothing of the
// network: the server hands it checked keys.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "remote/RemoteHost.h"
#include "remote/RemoteProtocol.h"
#include "shell/Program.h"
#include "shell/Shell.h"

namespace {

// The program on the remote host, as a terminal runs it; its exit status.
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
    return runSession(args);
}
