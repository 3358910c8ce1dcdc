// The terminal type's description from terminfo (libtinfo): loaded once for
// the whole program, refused when the game cannot draw on it, and read
// through these functions only, so no other file sees terminfo's header
// (it defines a macro for every capability name).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeph {

// How to fix a terminal type the game refuses.
inline constexpr const char* kTerminalTypeHint = "set TERM, for example TERM=xterm-256color";

// Loads the description of `type` (null: none set) for the terminal behind
// `fd`, extended capabilities included, and keeps it for the capability
// look-ups below. Throws std::runtime_error with a one-line reason and the
// hint when the type is unknown or cannot position the cursor. Sends nothing
// to the terminal.
void loadTerminalType(const char* type, int fd);

// The string capabilities the host reads, by their terminfo names. The
// standard ones are read from the loaded entry by their place in it, which
// costs nothing; the extended ones (from Ss on) are looked up by name.
enum class Capability : std::uint8_t {
    acsc,
    bel,
    blink,
    bold,
    civis,
    clear,
    cnorm,
    cr,
    csr,
    cub1,
    cuf,
    cuf1,
    cup,
    ech,
    el,
    enacs,
    flash,
    home,
    hpa,
    ind,
    rep,
    rev,
    rmacs,
    rmcup,
    rmkx,
    setab,
    setaf,
    sgr0,
    smacs,
    smcup,
    smkx,
    smul,
    kcuu1,
    kcud1,
    kcub1,
    kcuf1,
    khome,
    kend,
    kpp,
    knp,
    kich1,
    kdch1,
    kent,
    ka1,
    ka3,
    kc1,
    kc3,
    kfnd,
    kslt,
    kf1,
    kf2,
    kf3,
    kf4,
    kf5,
    kf6,
    kf7,
    kf8,
    kf9,
    kf10,
    kf11,
    kf12,
    Ss,
    kLFT5,
    kRIT5,
    kEND5,
};
// The loaded type's string for `which`, or empty when it lacks it. The text
// stays valid while the type is loaded.
std::string_view capability(Capability which);

// The same by any terminfo name (slower: a search of terminfo's names).
std::string capability(const char* name);

// The boolean and numeric capabilities the host reads.
enum class Flag : std::uint8_t { bce, xenl, gn, hc };
bool hasFlag(Flag which);
// colors, lines and cols.
enum class Number : std::uint8_t { colors, lineCount, columnCount };
// -1 when the type lacks it.
int number(Number which);

// The string without terminfo padding ("$<5>"), for writing it directly.
std::string withoutPadding(std::string_view s);

}  // namespace zeph
