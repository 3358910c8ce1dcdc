// What the game works with: the console, the tune player, the word files, the
// error trap for its printer units, and the records that live for the whole
// run (settings, players, the printer's column). The clock and the printer
// port are the host's. The program record owns it.
#pragma once

#include <array>

#include "console/Console.h"
#include "console/TunePlayer.h"
#include "game/GameState.h"
#include "game/PrintedRecord.h"
#include "host/ErrorTrap.h"
#include "host/Host.h"
#include "wordfiles/WordFile.h"

namespace zeph {

struct GameContext {
    GameContext(Host& h, Console& c, TunePlayer& t, WordFileState& w, ErrorState& e)
        : host(h), console(c), tunePlayer(t), wordFiles(w), errors(e) {}
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    Host& host;  // the clock and the printer port
    Console& console;
    TunePlayer& tunePlayer;
    WordFileState& wordFiles;
    ErrorState& errors;

    GameSettings settings;
    // Players 1 to 3 at indexes 0 to 2.
    std::array<PlayerState, kMaxPlayers> players;

    // The printer's column, kept across games; the port is the host's.
    PrinterState printer;
};

}  // namespace zeph
