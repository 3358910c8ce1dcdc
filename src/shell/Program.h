// The record of one run: the console, the machine under it, and (as the
// program grows) the tune player, the error trap, the game settings and the
// players. Procedures take it by reference; there are no globals, so tests
// can run many programs side by side.
#pragma once

#include <array>

#include "console/Console.h"
#include "console/TunePlayer.h"
#include "game/GameState.h"
#include "host/Host.h"
#include "wordfiles/WordFile.h"

namespace zeph {

struct Program {
    explicit Program(Host& h) : host(h), console(h), tunePlayer(h.speaker()) {}

    Host& host;
    Console console;
    // The tune settings of the run; silences the speaker when the program
    // ends (the ending calls `tunePlayer.silence()` before its last words).
    TunePlayer tunePlayer;
    WordFileState wordFiles;

    GameSettings settings;
    // Players 1 to 3 at indexes 0 to 2.
    std::array<PlayerState, kMaxPlayers> players;
};

}  // namespace zeph
