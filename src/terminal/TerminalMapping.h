// How the program's cells and keys meet a real terminal, as plain functions
// without a terminal behind them: display colours to terminal colours and
// attributes, code page 437 bytes to what a terminal without Unicode can
// show, typed characters to keys, and the key sequences terminals send that
// their terminfo entry may leave out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/Key.h"

namespace zeph {

// The terminal's number for display colour 0-7 (display order: black, blue,
// green, cyan, red, magenta, brown, light grey; terminals count black, red,
// green, yellow, blue, magenta, cyan, white).
int terminalColour(int displayColour);

struct TerminalTraits {
    int colours = 0;          // 0 or fewer than 8: no colours at all
    bool monochrome = false;  // draw without colours even if the terminal has them
    bool canBlink = false;
};

// What one attribute byte looks like on the terminal. fg and bg are terminal
// colour numbers, -1 when no colours are drawn.
struct CellStyle {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool operator==(const CellStyle&) const = default;
};

// Colours: bright foregrounds (8-15) as terminal colours 8-15 where there are
// 16, bold otherwise. Without colours, as a monochrome adapter shows them:
// bright as bold, black on light grey as reverse video, blue on black as
// underline. The blink bit blinks where the terminal can and is dropped
// where it cannot.
CellStyle cellStyle(std::uint8_t attribute, const TerminalTraits& traits);

// A VT100 line-drawing letter ('q' is a horizontal line, 'l' the upper left
// corner, ...) that stands for `byte` where a terminal cannot show Unicode,
// or 0 when none does.
char lineDrawingLetter(std::uint8_t byte);
// A printable ASCII character resembling `byte`'s glyph.
char asciiApproximation(std::uint8_t byte);

// The key a typed character gives: control characters as the keys that send
// them (Ctrl+C is Break), others as their code page 437 byte; a character
// that code page 437 lacks is Other, which the entry editor refuses.
Key keyFromCharacter(char32_t c);

// The character set of the terminal's text.
enum class Charset : std::uint8_t {
    Ascii,   // the C locale's: bytes above 127 make no character
    Utf8,    // read and written by the program itself
    Locale,  // another one, read and written through the C library's locale
};

// The character set the environment names, as the C library takes it: the
// first of LC_ALL, LC_CTYPE and LANG (null or empty: not set) decides. UTF-8
// where its character set part (after the dot and before any @; the whole
// name where there is no dot) reads UTF-8 or utf8 in any case and with or
// without the hyphen, ASCII for C, POSIX or none at all, and anything else
// is the locale's own, to ask the C library for.
Charset charsetFromEnvironment(const char* lcAll, const char* lcCtype, const char* lang);
// Whether a character set's name is UTF-8's ("UTF-8", "utf8", ...).
bool namesUtf8(std::string_view charset);

// Sequences that xterm, tmux, screen, rxvt and the Linux console send for
// keys the program needs, whatever the terminfo entry says.
struct KeySequence {
    std::string_view sequence;
    KeyName key;
};
std::span<const KeySequence> extraKeySequences();

// What the keypad sends in application mode (ESC O and a letter) for the
// keys that type a character with Num Lock on, and that character. Keypad
// Enter is among the extra sequences above.
struct KeypadSequence {
    std::string_view sequence;
    char character;
};
std::span<const KeypadSequence> keypadSequences();

}  // namespace zeph
