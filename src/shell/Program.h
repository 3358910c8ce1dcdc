// The record of one run: the console, the machine under it, and (as the
// program grows) the tune player, the error trap, the game settings and the
// players. Procedures take it by reference; there are no globals, so tests
// can run many programs side by side.
#pragma once

#include "console/Console.h"
#include "host/Host.h"
#include "wordfiles/WordFile.h"

namespace zeph {

struct Program {
    explicit Program(Host& h) : host(h), console(h) {}

    Host& host;
    Console console;
    WordFileState wordFiles;
};

}  // namespace zeph
