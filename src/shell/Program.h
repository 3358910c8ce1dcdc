// The record of one run: the console and the machine under it, the tune
// player, the error trap, the word files, the game settings and the players.
// Procedures take it by reference; there are no globals, so tests can run
// many programs side by side.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "console/Console.h"
#include "console/TunePlayer.h"
#include "game/GameState.h"
#include "game/PrintedRecord.h"
#include "host/Host.h"
#include "shell/ErrorTrap.h"
#include "wordfiles/WordFile.h"

namespace zeph {

struct Program {
    explicit Program(Host& h) : host(h), console(h), tunePlayer(h.speaker()) {}

    Host& host;
    Console console;
    // The tune settings of the run.
    TunePlayer tunePlayer;

    ErrorState errors;
    // Closes every open file, writing buffered data first. Every ending of
    // the program calls it before its last words; by default it closes the
    // word files (tests may watch it).
    std::function<void(Program&)> closeOpenFiles = [](Program& p) { closeFiles(p.wordFiles); };

    // The open word file and the shared record buffer.
    WordFileState wordFiles;

    // The last choice of the main menu, 0 before the first.
    std::int16_t menuChoice = 0;

    GameSettings settings;
    // Players 1 to 3 at indexes 0 to 2.
    std::array<PlayerState, kMaxPlayers> players;

    // The printer's column, kept across games; the port is the host's.
    PrinterState printer;
};

}  // namespace zeph
