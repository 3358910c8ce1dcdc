// The record of one run: the console and the machine under it, the tune
// player, the error trap, the word files, and what the game and the word-file
// activities work with. Procedures take it by reference; there are no
// globals, so tests can run many programs side by side.
#pragma once

#include <cstdint>
#include <functional>

#include "console/Console.h"
#include "console/TunePlayer.h"
#include "game/GameContext.h"
#include "host/ErrorTrap.h"
#include "host/Host.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileMenus.h"

namespace zeph {

struct Program {
    explicit Program(Host& h);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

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

    // False where the word files are someone else's to change (a pupil's
    // session on the game server): the menu's choices 2 to 4 then say so and
    // go back to the menu.
    bool wordFileMenusAllowed = true;

    // The last choice of the main menu, 0 before the first.
    std::int16_t menuChoice = 0;

    // The game's settings, players and printer, and its view of the rest.
    GameContext game{host, console, tunePlayer, wordFiles, errors};
    // What the word-file activities of the main menu work with.
    WordFileMenuContext wordFileMenus{console, tunePlayer, wordFiles};
};

}  // namespace zeph
