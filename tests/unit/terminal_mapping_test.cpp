// How cells and keys meet a real terminal: colours and attributes, the
// stand-ins for glyphs a terminal without Unicode lacks, typed characters.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "host/Cp437.h"
#include "terminal/TerminalMapping.h"

namespace zeph {
namespace {

// The values are the number of colours, whether to do without colour, and whether blink can be
// shown: attribute 0x9F blinks with k16 but not with k8.
constexpr TerminalTraits k256{256, false, true};
constexpr TerminalTraits k16{16, false, true};
constexpr TerminalTraits k8{8, false, false};
constexpr TerminalTraits kMono{0, true, true};

// Both orders give one bit to each primary colour, but blue and red trade places: bit 0 is blue on
// the display and red in the terminal. So bits 0 and 2 swap and bit 1 stays: 1 (blue) becomes 4, 6
// (brown, 110) becomes 3 (011), and 5 stays 5.
TEST(TerminalColours, DisplayOrderBecomesTerminalOrder) {
    // black, blue, green, cyan, red, magenta, brown, light grey
    const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int d = 0; d < 8; ++d) EXPECT_EQ(terminalColour(d), expected[d]) << d;
}

TEST(TerminalColours, EveryColourPairStaysDistinct) {
    // With 16 colours no two of the 128 foreground/background pairs may look
    // alike, and nothing needs bold.
    std::set<std::pair<int, int>> seen;
    // Stops at 128 because bit 7 is blink, not colour. Bits 0-3 give 16 foregrounds and bits 4-6
    // give 8 backgrounds, so 16 * 8 = 128 pairs, and a set smaller than that means two of them
    // were merged.
    for (int a = 0; a < 128; ++a) {
        CellStyle s = cellStyle(static_cast<std::uint8_t>(a), k16);
        EXPECT_FALSE(s.bold) << a;
        EXPECT_TRUE(s.fg >= 0 && s.fg < 16 && s.bg >= 0 && s.bg < 8) << a;
        seen.insert({s.fg, s.bg});
    }
    EXPECT_EQ(seen.size(), 128u);
}

// Expected styles list foreground, background, bold, blink, reverse and underline; -1 leaves the
// terminal's default colour. For 0x4E the low four bits are 14, which is brown (6) plus the bright
// bit (8). Brown is terminal colour 3, so 16 colours give 3 + 8 = 11, while 8 colours keep 3 and
// add bold. The background, 4, is red and becomes 1.
TEST(TerminalColours, Attributes) {
    struct Case {
        std::uint8_t attribute;
        TerminalTraits traits;
        CellStyle expected;
    };
    const Case cases[] = {
        // bright white on blue: colour 15 where there are 16, bold white otherwise
        {0x1F, k256, {15, 4, false, false, false, false}},
        {0x1F, k16, {15, 4, false, false, false, false}},
        {0x1F, k8, {7, 4, true, false, false, false}},
        {0x07, k16, {7, 0, false, false, false, false}},
        // yellow (bright brown) on red
        {0x4E, k16, {11, 1, false, false, false, false}},
        {0x4E, k8, {3, 1, true, false, false, false}},
        // the blink bit, where the terminal can and where it cannot
        {0x9F, k16, {15, 4, false, true, false, false}},
        {0x9F, k8, {7, 4, true, false, false, false}},
        // monochrome: bold, reverse video, underline as a monochrome adapter
        {0x0F, kMono, {-1, -1, true, false, false, false}},
        {0x07, kMono, {-1, -1, false, false, false, false}},
        {0x70, kMono, {-1, -1, false, false, true, false}},
        {0xF0, kMono, {-1, -1, false, true, true, false}},
        {0x01, kMono, {-1, -1, false, false, false, true}},
        {0x09, kMono, {-1, -1, true, false, false, true}},
        {0x1F, kMono, {-1, -1, true, false, false, false}},
        // a terminal with colours asked to do without, and one with too few
        {0x1F, {256, true, false}, {-1, -1, true, false, false, false}},
        {0x1F, {2, false, false}, {-1, -1, true, false, false, false}},
    };
    for (const Case& c : cases) {
        // The attribute is widened to int for the message, since a std::uint8_t would be printed
        // as a character.
        EXPECT_EQ(cellStyle(c.attribute, c.traits), c.expected)
            << "attribute " << int(c.attribute) << " colours " << c.traits.colours;
    }
}

TEST(GlyphStandIns, AsciiApproximationsArePrintable) {
    for (int b = 0; b < 256; ++b) {
        char c = asciiApproximation(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << b;
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(c, b);
        }
    }
    const std::pair<std::string, std::string> samples[] = {
        {"é", "e"}, {"Ä", "A"}, {"ß", "B"}, {"£", "L"}, {"░", "#"}, {"█", "#"}, {"─", "-"}, {"│", "|"},
        {"═", "="}, {"║", "|"}, {"┼", "+"}, {"±", "+"}, {"°", "o"}, {"☺", "@"}, {"→", ">"}, {"\u00A0", " "},
    };
    for (const auto& [glyph, ascii] : samples) {
        std::string bytes = utf8ToCp437(glyph);
        // Must stop the test on failure, because bytes[0] is read next and stands for the whole
        // glyph only if the conversion gave exactly one byte.
        ASSERT_EQ(bytes.size(), 1u) << glyph;
        EXPECT_EQ(std::string(1, asciiApproximation(static_cast<std::uint8_t>(bytes[0]))), ascii) << glyph;
    }
}

TEST(GlyphStandIns, LineDrawingLettersFollowTheShapes) {
    // Single and double lines alike; the letter is the VT100 line-drawing
    // character of the same shape.
    const std::pair<const char*, char> shapes[] = {
        {"─═", 'q'},    {"│║", 'x'},   {"┌╔╒╓", 'l'}, {"┐╗╕╖", 'k'}, {"└╚╘╙", 'm'}, {"┘╝╛╜", 'j'},
        {"├╠╞╟", 't'},  {"┤╣╡╢", 'u'}, {"┴╩╧╨", 'v'}, {"┬╦╤╥", 'w'}, {"┼╬╪╫", 'n'}, {"░▒▓", 'a'},
        {"█▄▌▐▀", '0'}, {"°", 'f'},    {"±", 'g'},    {"≤", 'y'},    {"≥", 'z'},    {"π", '{'},
        {"£", '}'},     {"♦", '`'},    {"←◄", ','},   {"→►", '+'},   {"↑▲", '-'},   {"↓▼", '.'},
    };
    int withLetter = 0;
    for (const auto& [glyphs, letter] : shapes) {
        // Each string turns into one byte per glyph, so "┌╔╒╓" checks four bytes against 'l'. The
        // cast below keeps bytes from 0x80 up from being passed on as negative values where char
        // is signed.
        for (char b : utf8ToCp437(glyphs)) {
            EXPECT_EQ(lineDrawingLetter(static_cast<std::uint8_t>(b)), letter) << glyphs;
            ++withLetter;
        }
    }
    // Every box-drawing byte 0xB3-0xDA has one.
    for (int b = 0xB3; b <= 0xDA; ++b) EXPECT_NE(lineDrawingLetter(static_cast<std::uint8_t>(b)), 0) << b;
    // 0 means that the byte has no line-drawing letter.
    EXPECT_EQ(lineDrawingLetter('A'), 0);
    EXPECT_EQ(lineDrawingLetter(0x82), 0);  // é has a letter of its own
    // Glyphs lost in the conversion would only make the loop above shorter, not fail it. The table
    // holds 63, so this notices when more than a dozen go missing.
    EXPECT_GT(withLetter, 50);
}

// Control characters are settled before code page 437 is consulted: U+0001 is Other although byte
// 0x01 has a glyph, and that byte is reached only by typing the glyph itself, ☺. A character the
// code page lacks, such as €, also gives Other rather than a look-alike.
TEST(TypedCharacters, BecomeKeys) {
    const std::pair<char32_t, Key> cases[] = {
        {U'\x03', Key::named(KeyName::Break)},
        {U'\x7F', Key::named(KeyName::Backspace)},
        {U'\x08', Key::named(KeyName::Backspace)},
        {U'\r', Key::named(KeyName::Enter)},
        {U'\n', Key::named(KeyName::Enter)},
        {U'\t', Key::named(KeyName::Tab)},
        {U'\x1B', Key::named(KeyName::Esc)},
        {U'\x01', Key::named(KeyName::Other)},
        {U'\x85', Key::named(KeyName::Other)},
        {U'a', Key::character('a')},
        {U'Z', Key::character('Z')},
        {U' ', Key::character(' ')},
        {U'~', Key::character('~')},
        {U'é', Key::character(0x82)},
        {U'½', Key::character(0xAB)},
        {U'─', Key::character(0xC4)},
        {U'☺', Key::character(0x01)},
        {U'\u00A0', Key::character(0xFF)},
        {U'€', Key::named(KeyName::Other)},
        {U'\U0001F600', Key::named(KeyName::Other)},
    };
    for (const auto& [c, key] : cases) {
        // std::hex stays in force for the rest of the message, so the key's character is printed
        // in hexadecimal too.
        Key got = keyFromCharacter(c);
        EXPECT_TRUE(got == key) << "U+" << std::hex << static_cast<unsigned>(c) << " gave " << keyNameText(got.name)
                                << " " << int(got.ch);
    }
}

TEST(Cp437, EveryGlyphLeadsBackToItsByteAndNothingElseToAny) {
    // Byte 0 is left out because it has no way back: U+0000 gives -1, as the list below checks.
    // For the other 255 the round trip also proves that no two bytes share a glyph.
    for (int b = 1; b < 256; ++b) {
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
    }
    // The control codes U+0001, U+001F and U+007F are not taken for the bytes of the same number,
    // whose glyphs have code points of their own. -1 cannot be confused with a byte, as those run
    // from 0 to 255.
    for (const char32_t c : {U'\0', U'\x01', U'\x1F', U'\x7F', U'\u20AC', U'\u00A4', U'\uFFFF', U'\U0001F600'}) {
        EXPECT_EQ(unicodeToCp437(c), -1) << static_cast<unsigned>(c);
    }
}

TEST(Charset, TheEnvironmentNamesIt) {
    const struct {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        Charset charset;
    } cases[] = {
        {nullptr, nullptr, nullptr, Charset::Ascii},
        {nullptr, nullptr, "", Charset::Ascii},
        {nullptr, nullptr, "C", Charset::Ascii},
        {nullptr, nullptr, "POSIX", Charset::Ascii},
        {nullptr, nullptr, "C.UTF-8", Charset::Utf8},
        {nullptr, nullptr, "C.utf8", Charset::Utf8},
        {nullptr, nullptr, "en_US.UTF8", Charset::Utf8},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", Charset::Utf8},
        // As terminals on other systems set it: the character set alone.
        {nullptr, "UTF-8", nullptr, Charset::Utf8},
        {nullptr, nullptr, "de_DE.ISO-8859-1", Charset::Locale},
        {nullptr, nullptr, "ja_JP.eucJP", Charset::Locale},
        // The locale's own character set, whatever it is.
        {nullptr, nullptr, "en_US", Charset::Locale},
        {nullptr, nullptr, "de_DE@euro", Charset::Locale},
        // LC_ALL before LC_CTYPE before LANG; an empty one does not count.
        {"C", "C.UTF-8", "C.UTF-8", Charset::Ascii},
        {"C.UTF-8", "C", "C", Charset::Utf8},
        {"", "C.UTF-8", "C", Charset::Utf8},
        {nullptr, "POSIX", "en_US.UTF-8", Charset::Ascii},
        {"", "", "en_GB.UTF-8", Charset::Utf8},
        {nullptr, "de_DE.ISO-8859-15", "C.UTF-8", Charset::Locale},
    };
    for (const auto& c : cases) {
        // Tells an unset variable from an empty one in the failure message, and keeps a null
        // pointer from reaching the std::string constructor, which must not be given one.
        auto shown = [](const char* s) { return s == nullptr ? std::string("unset") : '"' + std::string(s) + '"'; };
        EXPECT_EQ(charsetFromEnvironment(c.lcAll, c.lcCtype, c.lang), c.charset)
            << "LC_ALL " << shown(c.lcAll) << ", LC_CTYPE " << shown(c.lcCtype) << ", LANG " << shown(c.lang);
    }
    // Case and a hyphen or underscore make no difference, but the whole name has to match:
    // "UTF-8x" and "UTF-16" are refused.
    for (const char* name : {"UTF-8", "utf8", "Utf-8", "UTF_8"}) EXPECT_TRUE(namesUtf8(name)) << name;
    for (const char* name : {"ISO-8859-1", "ANSI_X3.4-1968", "UTF-16", "", "UTF-8x"})
        EXPECT_FALSE(namesUtf8(name)) << name;
}

TEST(KeySequences, CoverTheCtrlKeysOfCommonTerminals) {
    std::set<std::string> seen;
    // Every sequence has to start with Esc and go on for at least two more bytes, which keeps a
    // lone Esc and Alt with a single ASCII character out of the table.
    for (const KeySequence& s : extraKeySequences()) {
        EXPECT_EQ(s.sequence[0], '\033');
        EXPECT_GT(s.sequence.size(), 2u);
        // insert reports false for a sequence already seen, which would leave two entries
        // competing for the same bytes. The message drops the leading Esc so that printing it does
        // not set off the sequence in the terminal running the test.
        EXPECT_TRUE(seen.insert(std::string(s.sequence)).second) << "twice: " << s.sequence.substr(1);
        EXPECT_NE(s.key, KeyName::Char);
    }
    // Other doubles as "not found". None of the keys expected below is Other, so a missing
    // sequence fails its check instead of passing unnoticed.
    auto keyOf = [](const char* sequence) {
        for (const KeySequence& s : extraKeySequences()) {
            if (s.sequence == sequence) return s.key;
        }
        return KeyName::Other;
    };
    EXPECT_EQ(keyOf("\033[1;5D"), KeyName::CtrlLeft);
    EXPECT_EQ(keyOf("\033[1;5C"), KeyName::CtrlRight);
    EXPECT_EQ(keyOf("\033[1;5F"), KeyName::CtrlEnd);
    EXPECT_EQ(keyOf("\033Od"), KeyName::CtrlLeft);
    EXPECT_EQ(keyOf("\033Oc"), KeyName::CtrlRight);
    EXPECT_EQ(keyOf("\033[1~"), KeyName::Home);
    EXPECT_EQ(keyOf("\033[4~"), KeyName::End);
    EXPECT_EQ(keyOf("\033[3~"), KeyName::Del);
}

}  // namespace
}  // namespace zeph
