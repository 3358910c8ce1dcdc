// The terminal's colour pairs: what each attribute byte of the screen is
// drawn as (ncurses attributes and a pair), pairs made as colours first
// appear, and the default colours (pair 0) chosen to cover most of the screen.
#pragma once

#include <curses.h>

#include <array>
#include <cstdint>

#include "host/Screen.h"
#include "terminal/TerminalMapping.h"

namespace zeph {

class ColourPairs {
public:
    struct Style {
        attr_t attrs = A_NORMAL;
        short pair = 0;
        bool valid = false;
    };

    // Set when the terminal starts, before the first style is asked for.
    TerminalTraits traits;
    int pairLimit = 0;  // pairs the terminal has (at most 256)

    // How `attribute` is drawn; made on first use.
    const Style& styleOf(std::uint8_t attribute);

    // The colours that cover most of `screen` become pair 0, the terminal's
    // default: ncurses then sends no colour codes for them, and a key echoed
    // in them costs one byte. They change only when another pair covers more
    // than half the screen. True when they changed: every cell must be drawn
    // again.
    bool chooseDefault(const Screen& screen);

private:
    // The pair for terminal colours fg on bg; 0 (the default colours) when
    // the terminal has no pair left.
    short pairFor(int fg, int bg);

    // What each attribute byte is drawn as; rebuilt when the default changes.
    std::array<Style, 256> styles_{};
    std::array<std::array<short, 8>, 16> pairOf_{};  // terminal fg, bg -> pair; 0 none yet
    short nextPair_ = 1;
    // The colours of pair 0, which the terminal shows without any colour
    // codes; -1 until chosen.
    int defaultFg_ = -1;
    int defaultBg_ = -1;
};

}  // namespace zeph
