// The terminal renderer on hand-made terminfo strings: what each change of
// the screen costs in bytes, and that the state it keeps across screens
// (attributes, character set, cursor) is the terminal's.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>

#include "host/Cp437.h"
#include "host/Screen.h"
#include "terminal/TerminalRenderer.h"

namespace zeph {
namespace {

// An xterm-like terminal; the flags and the strings it lacks vary by test.
TerminalStrings ansiTerminal(int colours, bool bce) {
    // Built in one go rather than member by member: GCC 12 reads assigning
    // these short literals as a string copy that may overlap (-Wrestrict).
    return TerminalStrings{
        .cup = "\033[%i%p1%d;%p2%dH",
        .home = "\033[H",
        .clear = "\033[H\033[2J",
        .el = "\033[K",
        .ech = "",  // neither erase nor repeat by default
        .rep = "",
        .cuf = "\033[%p1%dC",
        .cuf1 = "\033[C",
        .cub1 = "\b",
        .hpa = "\033[%i%p1%dG",
        .cr = "\r",
        .sgr0 = "\033(B\033[m",
        .bold = "\033[1m",
        .blink = "\033[5m",
        .rev = "\033[7m",
        .smul = "\033[4m",
        .setaf = "\033[3%p1%dm",
        .setab = "\033[4%p1%dm",
        .smacs = "\033(0",
        .rmacs = "\033(B",
        .civis = "\033[?25l",
        .cnorm = "\033[?25h",
        .bce = bce,
        .traits = {.colours = colours, .monochrome = colours == 0},
    };
}

// Code page 437 as UTF-8, the box lines optionally as line-drawing letters.
std::array<GlyphBytes, 256> glyphs(bool lineDrawing = false) {
    std::array<GlyphBytes, 256> g{};
    for (int b = 32; b < 256; ++b) {
        const bool lineLetter = lineDrawing && b == 0xC4;
        const std::string bytes = lineLetter ? std::string("q") : cp437ToUtf8(std::string(1, static_cast<char>(b)));
        GlyphBytes& glyph = g[static_cast<std::size_t>(b)];
        glyph.lineDrawing = lineLetter;
        glyph.length = static_cast<std::uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
    }
    return g;
}

// The game's screen: bright white on blue everywhere.
Screen blueScreen() {
    Screen s;
    for (Cell& c : s.cells) c = {' ', 0x1F};
    return s;
}

void write(Screen& s, int row, int column, std::string_view text, std::uint8_t attr = 0x1F) {
    for (char ch : text) s.at(row, column++) = {static_cast<std::uint8_t>(ch), attr};
}

std::string render(TerminalRenderer& r, const Screen& s) {
    std::string out;
    r.render(s, kRows, kColumns, out);
    return out;
}

// What the renderer sends to give the terminal back.
std::string released(TerminalRenderer& r) {
    std::string out;
    r.release(out);
    return out;
}

// An entry on the screen with the cursor behind it, as the entry editor
// shows it.
Screen entryScreen(std::string_view typed) {
    Screen s = blueScreen();
    write(s, 20, 22, "Choice? ");
    write(s, 20, 30, typed);
    s.cursor = CursorShape::Underline;
    s.cursorRow = 20;
    s.cursorColumn = 30 + static_cast<int>(typed.size());
    return s;
}

TEST(TerminalRenderer, AKeyCostsOneByteBackspaceThreeAndNoChangeNothingOnEveryKindOfTerminal) {
    struct Case {
        const char* name;
        int colours;
        bool bce;
    };
    // 8 colours: bright white is bold; none: bold with the default colours.
    for (const Case& c : {Case{"16 colours", 16, true}, Case{"8 colours", 8, true}, Case{"8, no bce", 8, false},
                          Case{"monochrome", 0, false}}) {
        SCOPED_TRACE(c.name);
        TerminalRenderer r(ansiTerminal(c.colours, c.bce), glyphs());
        ASSERT_FALSE(render(r, entryScreen("")).empty());
        EXPECT_EQ(render(r, entryScreen("5")), "5");
        EXPECT_EQ(render(r, entryScreen("55")), "5");
        EXPECT_EQ(render(r, entryScreen("5")), "\b \b");
        EXPECT_EQ(render(r, entryScreen("5")), "");
    }
}

TEST(TerminalRenderer, AttributesAreJoinedAndChangedOnlyWhereTheyDiffer) {
    TerminalRenderer r(ansiTerminal(8, true), glyphs());
    Screen s = blueScreen();
    render(r, s);
    // Yellow (brown, bright) on blue after bright white: only the colour.
    write(s, 1, 1, "A", 0x1E);
    write(s, 1, 2, "B", 0x1F);
    EXPECT_EQ(render(r, s), "\033[33mA\033[37mB");
    // Light grey on blue: bold must go, so the attributes start again.
    write(s, 1, 3, "C", 0x17);
    EXPECT_EQ(render(r, s), "\033[0;37;44mC");
}

TEST(TerminalRenderer, RunsGoOutAsRepeatsAndErasesWhereTheTerminalHasThem) {
    TerminalStrings t = ansiTerminal(16, true);
    t.rep = "%p1%c\033[%p2%{1}%-%db";
    t.ech = "\033[%p1%dX";
    TerminalRenderer r(t, glyphs());
    Screen s = blueScreen();
    render(r, s);
    write(s, 3, 1, std::string(60, '='));
    // Down two rows from the top left corner: a return and two line feeds.
    EXPECT_EQ(render(r, s), "\r\n\n=\033[59b");
    // Twenty blanks before unchanged text: erased.
    write(s, 3, 1, std::string(20, ' '));
    EXPECT_EQ(render(r, s), "\r\033[20X");
    // A glyph of several bytes is never repeated: not every terminal that
    // repeats ASCII repeats a UTF-8 character.
    write(s, 3, 1, std::string(30, '\xC4'));
    std::string lines;
    for (int k = 0; k < 30; ++k) lines += "\u2500";
    EXPECT_EQ(render(r, s), lines);

    // Without them, every cell is written.
    TerminalRenderer plain(ansiTerminal(16, true), glyphs());
    Screen p = blueScreen();
    render(plain, p);
    write(p, 3, 1, std::string(60, '\xC4'));
    std::string expected = "\r\n\n";
    for (int k = 0; k < 60; ++k) expected += "\u2500";
    EXPECT_EQ(render(plain, p), expected);
}

TEST(TerminalRenderer, BlanksTheTerminalCannotEraseInTheirColourAreWritten) {
    // Without bce an erase fills the default background, not blue: the first
    // screen clears in the default colours and writes the blue blanks.
    TerminalRenderer r(ansiTerminal(8, false), glyphs());
    Screen s = blueScreen();
    const std::string first = render(r, s);
    EXPECT_EQ(first.find("\033[K"), std::string::npos);
    EXPECT_GE(first.size(), static_cast<std::size_t>(kRows * kColumns));
    // With bce the clear paints them.
    TerminalRenderer b(ansiTerminal(8, true), glyphs());
    EXPECT_LT(render(b, s).size(), 40u);
}

TEST(TerminalRenderer, ANewScreenIsClearedFirstWhenThatIsShorter) {
    TerminalRenderer r(ansiTerminal(8, true), glyphs());
    Screen full = blueScreen();
    for (int row = 1; row <= kRows; ++row) write(full, row, 1, std::string(kColumns, 'x'));
    render(r, full);
    Screen sparse = blueScreen();
    write(sparse, 12, 30, "MENU");
    const std::string out = render(r, sparse);
    EXPECT_EQ(out, "\033[H\033[2J\033[12;30HMENU");
    // And the renderer knows what the clear left: nothing more to send.
    EXPECT_EQ(render(r, sparse), "");
}

TEST(TerminalRenderer, LineDrawingIsSwitchedOnAndOffAroundTheBoxLines) {
    TerminalRenderer r(ansiTerminal(8, true), glyphs(true));
    Screen s = blueScreen();
    render(r, s);
    write(s, 2, 1, "A\xC4\xC4Z");
    EXPECT_EQ(render(r, s), "\r\nA\033(0qq\033(BZ");
    EXPECT_EQ(released(r), "\033(B\033[m");
}

TEST(TerminalRenderer, TheCursorIsHiddenFirstAndShownLastWithItsShape) {
    TerminalStrings t = ansiTerminal(8, true);
    t.cursorShapes = true;
    TerminalRenderer r(t, glyphs());
    const std::string first = render(r, entryScreen(""));
    EXPECT_EQ(first.rfind("\033[4 q\033[?25h"), first.size() - 11);
    Screen hidden = entryScreen("");
    hidden.cursor = CursorShape::Hidden;
    write(hidden, 1, 1, "X");
    EXPECT_EQ(render(r, hidden).rfind("\033[?25l", 0), 0u);
    Screen insert = entryScreen("");
    insert.cursor = CursorShape::HalfBlock;
    write(insert, 1, 1, "X");
    EXPECT_EQ(render(r, insert), "\033[20;30H\033[2 q\033[?25h");
    // The terminal gets its normal cursor back.
    EXPECT_EQ(released(r), "\033(B\033[m\033[0 q");
}

// A list in rows 5 to 24 that moves up by a row, a new entry at its end.
Screen listScreen(int first) {
    Screen s = blueScreen();
    for (int row = 5; row <= 24; ++row) {
        const int n = first + row - 5;
        std::string word;
        for (int i = 0; i < 12; ++i) word += static_cast<char>('A' + (n * 7 + i * 3) % 26);
        write(s, row, 1, "Word Number " + std::to_string(n) + " ;  Word? " + word);
    }
    return s;
}

TEST(TerminalRenderer, RowsMovedUpGoThroughAScrollRegionWhereThatIsShorter) {
    for (const bool bce : {true, false}) {
        TerminalStrings t = ansiTerminal(16, bce);
        TerminalRenderer plain(t, glyphs());
        t.csr = "\033[%i%p1%d;%p2%dr";
        t.ind = std::string("\n");  // a one-character literal assigned directly: GCC 12 warns of overlap (-Wrestrict)
        TerminalRenderer r(t, glyphs());
        render(r, listScreen(1));
        render(plain, listScreen(1));
        const std::string moved = render(r, listScreen(2));
        // The region, the cursor to its last row, one line feed, the whole
        // screen as the region again; then only the new last row.
        EXPECT_EQ(moved.rfind("\033[5;24r\033[24;1H\n\033[1;25r", 0), 0u) << bce;
        EXPECT_LT(moved.size(), bce ? 70u : 120u) << bce;
        EXPECT_GT(render(plain, listScreen(2)).size(), 4 * moved.size()) << bce;
        // Where the terminal erases in the background set, the row brought
        // in is blue already; elsewhere its blanks are written.
        EXPECT_EQ(moved.find(std::string(10, ' ')) == std::string::npos, bce) << moved;
        // The rows' new places are known: the next change is its one cell.
        Screen next = listScreen(2);
        write(next, 24, 40, "X");
        const std::string x = render(r, next);
        EXPECT_LE(x.size(), 12u) << x;
        EXPECT_EQ(x.back(), 'X');
    }
}

TEST(TerminalRenderer, AfterInvalidateEverythingIsSentAgain) {
    TerminalRenderer r(ansiTerminal(8, true), glyphs());
    const std::string first = render(r, entryScreen("5"));
    r.invalidate();
    EXPECT_EQ(render(r, entryScreen("5")), first);
}

std::string sent(const GlyphBytes& g) {
    return (g.lineDrawing ? "line drawing " : "") + std::string(g.bytes.data(), g.length);
}

TEST(GlyphTable, UnicodeInUTF8TheLineDrawingSetOrLookAlikesInASCII) {
    // A corner, a line and an upright, each the VT100 letter it is.
    const std::string_view acsc = "llqqxx";
    // UTF-8 and ASCII are the program's own: where the C library's locale
    // is in the same character set, it would choose the same bytes.
    for (const auto& [locale, charset] : {std::pair{"C.UTF-8", Charset::Utf8}, std::pair{"C", Charset::Ascii}}) {
        ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
        const auto ours = glyphTable(charset, acsc);
        const auto library = glyphTable(Charset::Locale, acsc);
        for (int b = 0; b < 256; ++b) {
            EXPECT_EQ(sent(ours[static_cast<std::size_t>(b)]), sent(library[static_cast<std::size_t>(b)]))
                << locale << ", byte " << b;
        }
    }
    std::setlocale(LC_CTYPE, "C");
    const auto utf8 = glyphTable(Charset::Utf8, acsc);
    const auto ascii = glyphTable(Charset::Ascii, acsc);
    const auto bare = glyphTable(Charset::Ascii, "");
    const struct {
        std::uint8_t byte;
        std::string utf8, ascii, bare;
    } cases[] = {
        {'A', "A", "A", "A"},
        {0xDA, "┌", "line drawing l", "+"},
        {0xC4, "─", "line drawing q", "-"},
        {0xB3, "│", "line drawing x", "|"},
        {0x82, "é", "e", "e"},
        {0x01, "☺", "@", "@"},
        {0x7F, "⌂", "^", "^"},
        {0x00, " ", " ", " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sent(utf8[c.byte]), c.utf8) << int(c.byte);
        EXPECT_EQ(sent(ascii[c.byte]), c.ascii) << int(c.byte);
        EXPECT_EQ(sent(bare[c.byte]), c.bare) << int(c.byte);
    }
}

}  // namespace
}  // namespace zeph
