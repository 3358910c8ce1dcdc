/*
 * Maps attribute bytes to ncurses styles through two caches, finished styles and allocated pairs.
 * When chooseDefault moves pair 0 to other colours, it drops the cached styles, and styleOf
 * rebuilds each through pairFor at its next use.
 */
#include "terminal/ColourPairs.h"

#include <algorithm>

namespace zeph {

short ColourPairs::pairFor(int fg, int bg) {
    if (fg == defaultFg_ && bg == defaultBg_) return 0;
    short& pair = pairOf_[static_cast<std::size_t>(fg)][static_cast<std::size_t>(bg)];
    // The number advances only on success, so a failed init_pair uses none up and leaves the entry
    // 0 for a later try.
    if (pair == 0 && nextPair_ < pairLimit &&
        init_pair(nextPair_, static_cast<short>(fg), static_cast<short>(bg)) == OK) {
        pair = nextPair_++;
    }
    return pair;
}

const ColourPairs::Style& ColourPairs::styleOf(std::uint8_t attribute) {
    Style& s = styles_[attribute];
    if (!s.valid) {
        const CellStyle cs = cellStyle(attribute, traits);
        s.attrs = A_NORMAL;
        if (cs.bold) s.attrs |= A_BOLD;
        if (cs.blink) s.attrs |= A_BLINK;
        if (cs.reverse) s.attrs |= A_REVERSE;
        if (cs.underline) s.attrs |= A_UNDERLINE;
        // A negative foreground has no row in the pair table, so it takes pair 0.
        s.pair = cs.fg >= 0 ? pairFor(cs.fg, cs.bg) : short{0};
        s.valid = true;
    }
    return s;
}

bool ColourPairs::chooseDefault(const Screen& screen) {
    std::array<int, 256> count{};
    for (const Cell& c : screen.cells) ++count[c.attr];
    std::array<int, 16 * 8> byPair{};
    for (int a = 0; a < 256; ++a) {
        if (count[static_cast<std::size_t>(a)] == 0) continue;
        const CellStyle cs = cellStyle(static_cast<std::uint8_t>(a), traits);
        // Foreground 7 on background 1 counts at index 57, which splits back below into 57 / 8 = 7
        // and 57 % 8 = 1.
        byPair[static_cast<std::size_t>(cs.fg * 8 + cs.bg)] += count[static_cast<std::size_t>(a)];
    }
    const auto best = static_cast<int>(std::max_element(byPair.begin(), byPair.end()) - byPair.begin());
    const int fg = best / 8;
    const int bg = best % 8;
    if (fg == defaultFg_ && bg == defaultBg_) return false;
    // The first choice needs no majority; later, exactly half the cells still keeps the old
    // default.
    if (defaultFg_ >= 0 && byPair[static_cast<std::size_t>(best)] * 2 <= kRows * kColumns) return false;
    if (assume_default_colors(fg, bg) != OK) return false;
    // The old default colours need a pair of their own now, and the new ones
    // no longer use theirs.
    if (defaultFg_ >= 0) pairOf_[static_cast<std::size_t>(defaultFg_)][static_cast<std::size_t>(defaultBg_)] = 0;
    defaultFg_ = fg;
    defaultBg_ = bg;
    // Cached pair numbers were worked out against the old default.
    for (Style& s : styles_) s.valid = false;
    return true;
}

}  // namespace zeph
