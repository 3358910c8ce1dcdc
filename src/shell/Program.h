// The record of one run: the console, the machine under it, the tune player,
// the error trap and the state of the menu loop (and, as the program grows,
// the game settings and the players). Procedures take it by reference; there
// are no globals, so tests can run many programs side by side.
#pragma once

#include <cstdint>
#include <functional>

#include "console/Console.h"
#include "console/TunePlayer.h"
#include "host/Host.h"
#include "shell/ErrorTrap.h"

namespace zeph {

struct Program {
    explicit Program(Host& h) : host(h), console(h), tunePlayer(h.speaker()) {}

    Host& host;
    Console console;
    // The tune settings of the run.
    TunePlayer tunePlayer;

    ErrorState errors;
    // Closes every open file, writing buffered data first. Every ending of
    // the program calls it before its last words; the word files set it.
    std::function<void(Program&)> closeOpenFiles;

    // The last choice of the main menu, 0 before the first.
    std::int16_t menuChoice = 0;
};

}  // namespace zeph
