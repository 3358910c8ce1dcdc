// The game server's command line.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace zeph::server {

struct ServerOptions {
    std::string gameDirectory;  // --dir, required
    std::string listenAddress = "127.0.0.1";
    unsigned short port = 8080;        // --listen ADDR:PORT
    std::string siteDirectory;         // --site; the installed page by default
    std::string passwordFile;          // the room's password, first line
    std::string teacherPasswordFile;   // the teacher's password, first line
    bool allowWordFiles = false;       // every session may change the word files
    std::vector<std::string> origins;  // pages of these origins may connect too
    int maxPlayers = 50;
    int idleSeconds = 30 * 60;  // a session without a key this long ends
    int graceSeconds = 120;     // a dropped session waits this long
    double keysPerSecond = 20;  // the token bucket: a person's pace
    int keyBurst = 300;         // and the burst it allows (a paste)
    std::string certFile;       // https and wss with both
    std::string keyFile;
    // Not an option: the program each session runs (zephorandum-session).
    std::string sessionProgram;
};

enum class ServerAction { Serve, ShowHelp, ShowVersion, Refuse };

struct ServerCommandLine {
    ServerAction action = ServerAction::Serve;
    ServerOptions options;
    std::string error;  // why it was refused
};

// GNU style: "--name VALUE" or "--name=VALUE"; no abbreviations, so that a
// unit file keeps its meaning as options are added.
ServerCommandLine parseServerCommandLine(std::span<const char* const> args);

std::string serverUsageText();

// The first line of a password file, without its line end; false with the
// reason when it cannot be read or is empty.
bool readPasswordFile(const std::string& path, std::string& password, std::string& error);

}  // namespace zeph::server
