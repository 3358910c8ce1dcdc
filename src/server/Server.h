// The game server: serves the page, and for each player who opens it runs
// the game's program in a process of its own (zephorandum-session), fed over
// a socket pair. Every session plays on the one
// game directory, so the file locks work as between terminals.
#pragma once

#include <string>

#include "server/ServerOptions.h"

namespace zeph::server {

// Serves until SIGTERM or SIGINT, which end every session (its files whole)
// and then the server. The exit status.
int runServer(const ServerOptions& options);

// The page as served: the page's own file, marked as coming from the game
// server so that it talks to it rather than running the game itself.
std::string markServedPage(std::string html);

}  // namespace zeph::server
