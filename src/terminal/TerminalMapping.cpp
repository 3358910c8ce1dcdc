/*
 * Translates between the program's display and keyboard codes and those of a terminal. Going out,
 * an attribute byte becomes colours or plain emphasis, and a code page 437 byte becomes a
 * line-drawing letter or an ASCII look-alike. Coming in, a typed character becomes a key, and
 * fixed lists supply escape sequences for the key table. The locale variables decide how typed
 * bytes are read. It is all constant tables and functions without state, so calls may come in any
 * order.
 */
#include "terminal/TerminalMapping.h"

#include <array>
#include <string>

#include "host/Cp437.h"

namespace zeph {
namespace {

// Display colour -> terminal colour (black 0, red 1, green 2, yellow 3,
// blue 4, magenta 5, cyan 6, white 7).
constexpr std::array<int, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};

// ASCII look-alikes: the control pictures 0x00-0x1F, then 0x80-0xFF.
constexpr char kAsciiLow[] = " @@****.oooo+dd*><|!PS_|^v><L-^v";
// clang-format off
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA"  // 80
    "EaAooouuyOUcLYPf"  // 90
    "aiounNao?--?" "?!<>"  // A0
    "###|++++++|+++++"  // B0
    "++++-++++++++=++"  // C0
    "+++++++++++#####"  // D0
    "aBGpSsutFOOd8fen"  // E0
    "=+><()/~o..vn2# ";  // F0
// clang-format on
static_assert(sizeof kAsciiLow == 33 && sizeof kAsciiHigh == 129);

// These are bound last, so a sequence that terminfo or the keypad list has already claimed keeps
// its earlier meaning.
constexpr KeySequence kExtraSequences[] = {
    // Ctrl+Left, Ctrl+Right, Ctrl+End: xterm and tmux, older xterm, rxvt.
    {"\033[1;5D", KeyName::CtrlLeft},
    {"\033[1;5C", KeyName::CtrlRight},
    {"\033[1;5F", KeyName::CtrlEnd},
    {"\033[5D", KeyName::CtrlLeft},
    {"\033[5C", KeyName::CtrlRight},
    {"\033[5F", KeyName::CtrlEnd},
    {"\033Od", KeyName::CtrlLeft},
    {"\033Oc", KeyName::CtrlRight},
    {"\033[8^", KeyName::CtrlEnd},
    {"\033[4;5~", KeyName::CtrlEnd},
    // Cursor keys in both cursor key modes.
    {"\033[A", KeyName::Up},
    {"\033[B", KeyName::Down},
    {"\033[C", KeyName::Right},
    {"\033[D", KeyName::Left},
    {"\033OA", KeyName::Up},
    {"\033OB", KeyName::Down},
    {"\033OC", KeyName::Right},
    {"\033OD", KeyName::Left},
    // Home and End as xterm, tmux, screen, rxvt and the Linux console send them.
    {"\033[H", KeyName::Home},
    {"\033[F", KeyName::End},
    {"\033OH", KeyName::Home},
    {"\033OF", KeyName::End},
    {"\033[1~", KeyName::Home},
    {"\033[4~", KeyName::End},
    {"\033[7~", KeyName::Home},
    {"\033[8~", KeyName::End},
    {"\033OM", KeyName::Enter},  // Enter on the keypad in application mode
    {"\033[2~", KeyName::Ins},
    {"\033[3~", KeyName::Del},
    {"\033[5~", KeyName::PageUp},
    {"\033[6~", KeyName::PageDown},
    // Function keys: VT100 style F1-F4, the VT220 numbers, the Linux console.
    {"\033OP", KeyName::F1},
    {"\033OQ", KeyName::F2},
    {"\033OR", KeyName::F3},
    {"\033OS", KeyName::F4},
    {"\033[11~", KeyName::F1},
    {"\033[12~", KeyName::F2},
    {"\033[13~", KeyName::F3},
    {"\033[14~", KeyName::F4},
    {"\033[15~", KeyName::F5},
    {"\033[17~", KeyName::F6},
    {"\033[18~", KeyName::F7},
    {"\033[19~", KeyName::F8},
    {"\033[20~", KeyName::F9},
    {"\033[21~", KeyName::F10},
    {"\033[23~", KeyName::F11},
    {"\033[24~", KeyName::F12},
    {"\033[[A", KeyName::F1},
    {"\033[[B", KeyName::F2},
    {"\033[[C", KeyName::F3},
    {"\033[[D", KeyName::F4},
    {"\033[[E", KeyName::F5},
};

// These stand for characters, not named keys, and are bound before everything else.
constexpr KeypadSequence kKeypadSequences[] = {
    {"\033Op", '0'}, {"\033Oq", '1'}, {"\033Or", '2'}, {"\033Os", '3'}, {"\033Ot", '4'}, {"\033Ou", '5'},
    {"\033Ov", '6'}, {"\033Ow", '7'}, {"\033Ox", '8'}, {"\033Oy", '9'}, {"\033On", '.'}, {"\033Ol", ','},
    {"\033Ok", '+'}, {"\033Om", '-'}, {"\033Oj", '*'}, {"\033Oo", '/'}, {"\033OX", '='},
};

}  // namespace

// Both numberings use one bit each for red, green and blue, with red and blue swapped: 1 becomes 4
// and 3 becomes 6. The mask drops the brightness bit, so 9 also gives 4, and brightness is left to
// the caller.
int terminalColour(int displayColour) { return kTerminalColour[static_cast<std::size_t>(displayColour & 7)]; }

// The low four bits are the foreground, the next three the background and the top bit blinking.
// 0x1E is foreground 14 on background 1: the terminal gets 3 on 4, with the foreground raised to
// 11 where there are 16 colours and made bold where there are 8.
CellStyle cellStyle(std::uint8_t attribute, const TerminalTraits& traits) {
    CellStyle style;
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    style.blink = (attribute & 0x80) != 0 && traits.canBlink;
    if (traits.monochrome || traits.colours < 8) {
        // The colours keep their defaults here. The mask 0x77 leaves out brightness and blinking,
        // so 0xF8 is still reverse, and bold as well.
        style.bold = (fg & 8) != 0;
        style.reverse = (attribute & 0x77) == 0x70;
        style.underline = (attribute & 0x77) == 0x01;
        return style;
    }
    style.fg = terminalColour(fg);
    style.bg = terminalColour(bg);
    if (fg & 8) {
        if (traits.colours >= 16) {
            style.fg += 8;
        } else {
            style.bold = true;
        }
    }
    return style;
}

// The letters are those of the VT100 line-drawing set and its usual extensions. It has single
// lines only, so double and mixed forms share them: 0xDA and 0xC9 both give l. A result of 0 means
// that no letter fits, unlike the character '0', which is the solid block.
char lineDrawingLetter(std::uint8_t byte) {
    switch (byte) {
    // clang-format off
    case 0xC4: case 0xCD: return 'q';
    case 0xB3: case 0xBA: return 'x';
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return 'k';
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return 'm';
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return 'j';
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';
    case 0xB0: case 0xB1: case 0xB2: return 'a';
    // Half blocks have no letter of their own and are drawn as full ones.
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return '0';
    // clang-format on
    case 0x04: return '`';
    case 0xF8: return 'f';
    case 0xF1: return 'g';
    case 0xF3: return 'y';
    case 0xF2: return 'z';
    case 0xE3: return '{';
    case 0x9C: return '}';
    case 0x07:
    case 0xF9:
    case 0xFA:
    case 0xFE: return '~';
    // Arrows and solid pointers in the same direction share a letter.
    case 0x1B:
    case 0x11: return ',';
    case 0x1A:
    case 0x10: return '+';
    case 0x19:
    case 0x1F: return '.';
    case 0x18:
    case 0x1E: return '-';
    default: return 0;
    }
}

// The tests leave 0x00-0x1F for the first table and 0x80-0xFF for the second, 32 and 128 entries
// as asserted above. 0x82 is entry 2 of the second, an e.
char asciiApproximation(std::uint8_t byte) {
    if (byte < 0x20) return kAsciiLow[byte];
    if (byte == 0x7F) return '^';
    if (byte < 0x80) return static_cast<char>(byte);
    return kAsciiHigh[byte - 0x80];
}

// Control characters with a key of their own are picked out first, because the range test after
// the switch refuses the rest. Ctrl+C has to be caught here, as raw mode no longer turns it into a
// signal. Enter is accepted as carriage return or line feed.
Key keyFromCharacter(char32_t c) {
    switch (c) {
    case 0x03: return Key::named(KeyName::Break);
    case 0x08:
    case 0x7F: return Key::named(KeyName::Backspace);
    case 0x09: return Key::named(KeyName::Tab);
    case 0x0A:
    case 0x0D: return Key::named(KeyName::Enter);
    case 0x1B: return Key::named(KeyName::Esc);
    default: break;
    }
    if (c < 0x20 || (c >= 0x80 && c < 0xA0)) return Key::named(KeyName::Other);
    int byte = unicodeToCp437(c);
    // A character without a usable code page byte is still a key, so the player's press is not
    // lost, but it carries no character.
    if (byte <= 0) return Key::named(KeyName::Other);
    return Key::character(static_cast<std::uint8_t>(byte));
}

Charset charsetFromEnvironment(const char* lcAll, const char* lcCtype, const char* lang) {
    const char* name = nullptr;
    // The first variable that is set and not empty decides alone, in the order the C library
    // follows; later ones are not consulted even if they name UTF-8.
    for (const char* candidate : {lcAll, lcCtype, lang}) {
        if (candidate != nullptr && candidate[0] != '\0') {
            name = candidate;
            break;
        }
    }
    if (name == nullptr) return Charset::Ascii;
    std::string_view locale(name);
    if (locale == "C" || locale == "POSIX") return Charset::Ascii;
    // The modifier goes first, then all up to the dot: "de_DE.UTF-8@euro" leaves "UTF-8". A name
    // without a dot, such as "de_DE", is compared whole and so is read in the locale's encoding.
    locale = locale.substr(0, locale.find('@'));
    const std::size_t dot = locale.find('.');
    if (dot != std::string_view::npos) locale.remove_prefix(dot + 1);
    return namesUtf8(locale) ? Charset::Utf8 : Charset::Locale;
}

bool namesUtf8(std::string_view charset) {
    // Letters and digits only, in lower case, as the C library compares
    // character set names.
    std::string name;
    // "UTF-8", "utf8" and "Utf_8" all become "utf8", while "UTF-16" becomes "utf16" and fails. The
    // ranges are written out so that the result does not depend on the current locale.
    for (const char c : charset) {
        if (c >= 'A' && c <= 'Z') {
            name += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            name += c;
        }
    }
    return name == "utf8";
}

// The span refers to a constant table that lasts as long as the program, so it may be kept.
std::span<const KeySequence> extraKeySequences() { return kExtraSequences; }

std::span<const KeypadSequence> keypadSequences() { return kKeypadSequences; }

}  // namespace zeph
