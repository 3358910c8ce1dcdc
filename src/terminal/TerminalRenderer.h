// The terminal's output: every byte the program sends to the terminal comes
// from here. It turns each presented screen into the fewest bytes that take
// the terminal from what it shows to that screen, from terminfo's strings,
// and sends the strings that take the terminal over and give it back and the
// bell. It remembers what the terminal shows, the attributes and the
// character set it is in, where its cursor is and how the cursor looks, so
// an echoed key in the colours already set is one byte, and nothing at all
// is sent for a screen that did not change; it keeps the last screen, so it
// can draw it again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/Screen.h"
#include "terminal/TerminalMapping.h"

namespace zeph {

// The terminal's strings (terminfo, padding removed; empty when it lacks
// one) and flags.
struct TerminalStrings {
    std::string cup, home, clear, el, ech, rep, cuf, cuf1, cub1, hpa, cr;
    std::string sgr0, bold, blink, rev, smul, setaf, setab, smacs, rmacs;
    std::string civis, cnorm;
    std::string smcup{}, rmcup{}, smkx{}, rmkx{}, enacs{}, bel{}, flash{};
    std::string csr{}, ind{};   // the scroll region, and a line feed that scrolls it
    bool bce = false;           // erases fill with the current background
    bool xenl = true;           // the last column waits for the next character before wrapping
    bool cursorShapes = false;  // takes DECSCUSR (ESC [ n SP q)
    TerminalTraits traits;
};

// What one code page 437 byte is sent as: the bytes of its character, or a
// letter of the line-drawing set.
struct GlyphBytes {
    std::array<char, 4> bytes{' '};
    std::uint8_t length = 1;
    bool lineDrawing = false;
};

// What each code page 437 byte goes out as on a terminal whose text is in
// `charset` and whose line-drawing set holds the letters `acsc` pairs (its
// terminfo string; empty where the set cannot be switched to): the glyph's
// Unicode character in UTF-8, the locale's own character where it has one,
// else a letter of the line-drawing set or an ASCII look-alike.
std::array<GlyphBytes, 256> glyphTable(Charset charset, std::string_view acsc);

class TerminalRenderer {
public:
    TerminalRenderer(TerminalStrings strings, const std::array<GlyphBytes, 256>& glyphs);

    // Appends what takes the terminal, `lines` x `columns` in size, from what
    // it shows to `screen` (the 25 x 80 top left corner; the rest blank).
    void render(const Screen& screen, int lines, int columns, std::string& out);
    // The last screen rendered drawn again from a cleared terminal (a
    // resize, a return from a suspension); false when there is none yet.
    bool redraw(int lines, int columns, std::string& out);
    // Takes `screen` as the last one without sending it (the terminal shows
    // something else): redraw shows it.
    void remember(const Screen& screen);
    // Appends a clear terminal with the two lines of text on it and the
    // cursor hidden.
    void renderNotice(std::string_view first, std::string_view second, std::string& out);
    // The terminal's content, attributes and cursor are unknown: the next
    // render starts by clearing it.
    void invalidate();
    // Appends normal attributes, the normal character set and the normal
    // cursor shape: the terminal as the shell expects it back. What it shows
    // stays known.
    void release(std::string& out);

    // Appends what takes the terminal over: the alternate screen, the
    // keypad's application mode (the key strings of terminfo hold in it) and
    // the line-drawing set made ready to be switched to.
    // What the terminal shows is unknown afterwards.
    void enter(std::string& out);
    // Appends what gives the terminal back: release, then the cursor shown,
    // the keypad's normal mode and the main screen.
    void leave(std::string& out);
    // What leave sends from any state, for a signal that ends the process.
    std::string leavingBytes() const;
    // Appends the bell: the terminal's bell, or a flash of the screen where
    // it has none.
    void bell(std::string& out) const;
    // Whether a hidden cursor is parked at the bottom right corner, the
    // terminal having no way to hide it.
    bool parksCursor() const { return strings_.civis.empty(); }

private:
    // A parameterised string, put together quickly where it is plain.
    class Expansion {
    public:
        Expansion() = default;
        Expansion(std::string format, int parameters, bool leadCharacter);
        // Empty when the terminal lacks the string.
        std::string expand(int a, int b = 0) const;

    private:
        std::string interpret(int a, int b) const;
        std::string format_;
        int parameters_ = 0;
        bool leadCharacter_ = false;  // the first parameter is a character sent ahead
        bool plain_ = false;
        int slots_ = 0;                    // numbers in the string
        std::array<std::string, 3> text_;  // the text around them
        std::array<int, 2> which_{};       // the parameter each shows
        std::array<int, 2> offset_{};      // and what is added to it
    };

    // A cell's appearance on the terminal: colours -1 for the default.
    using Style = CellStyle;

    void renderChange(const Screen& screen, int lines, int columns, std::string& out);
    // The renderer's picture of the terminal: what it shows and how it
    // stands. One record, so that a render can be tried and taken back.
    struct TerminalState {
        std::array<std::uint32_t, kRows * kColumns> shown{};
        bool shownValid = false;
        Style style;
        bool styleKnown = false;
        bool lineDrawing = false;
        int row = 0;
        int column = 0;
        bool positionKnown = false;
        bool pendingWrap = false;
        int lines = kRows;
        int columns = kColumns;
        int cursorVisible = -1;  // 0 hidden, 1 shown, -1 unknown
        int shapeSent = 0;
    };
    // Puts the picture taken before a trial render back.
    void restore(const TerminalState& before);
    // Rows `top` to `bottom` (0-based) moved up by `count`.
    struct Scroll {
        int top, bottom, count;
    };
    // The move of rows that brings the most changed rows of `screen` into
    // place, if there is one worth trying.
    bool findScroll(const Screen& screen, Scroll& found);
    // Scrolls the rows in a scroll region of the terminal.
    void scroll(const Scroll& s, std::string& out);
    bool rowUnchanged(const Screen& screen, int row) const;
    std::uint32_t lookOf(std::uint8_t ch, std::uint8_t attr) {
        if (!prepared_[attr]) prepare(attr);
        return blank_[ch] ? blankLook_[attr] : (static_cast<std::uint32_t>(ch) << 16) | look_[attr];
    }
    const Style& styleOf(std::uint8_t attr) {
        if (!prepared_[attr]) prepare(attr);
        return styles_[attr];
    }
    void prepare(std::uint8_t attr);
    static std::uint32_t blankLook(const Style& s);
    bool blankGlyph(std::uint8_t ch) const;
    bool fitsBlank(const Style& want) const;
    void setStyle(const Style& want, std::string& out);
    void setBlankStyle(const Style& want, std::string& out);
    void setLineDrawing(bool on, std::string& out);
    void moveTo(int row, int column, std::string& out);
    std::size_t moveCost(int row, int column);
    void advance(int count);
    void clearAll(const Style& blank, int lines, int columns, std::string& out);
    void paintOutside(int lines, int columns, std::string& out);
    void paintRow(const Screen& screen, int row, std::string& out);
    void placeCursor(const Screen& screen, std::string& out);
    // setaf or setab for colour c, expanded once.
    const std::string& colour(std::array<std::string, 16>& cache, const std::string& format, int c);
    static std::string param(const std::string& s, int a);
    static std::string param(const std::string& s, int a, int b);
    bool erasable(const Style& s) const { return strings_.bce || s.bg < 0; }

    TerminalStrings strings_;
    std::array<GlyphBytes, 256> glyphs_;
    // Per byte: whether its glyph is a blank. Per attribute, worked out when
    // it is first drawn (most screens use a handful of the 256): its style,
    // and how a blank and how any other glyph in it looks (lookOf).
    std::array<bool, 256> blank_{};
    std::array<bool, 256> prepared_{};
    std::array<Style, 256> styles_{};
    std::array<std::uint32_t, 256> blankLook_{};
    std::array<std::uint32_t, 256> look_{};
    bool ansiAttributes_ = false;  // every attribute string is one ESC [ ... m
    Expansion cup_, cuf_, hpa_, ech_, rep_, csr_;
    std::array<std::string, 16> setaf_, setab_;
    std::string scratch_;

    TerminalState terminal_;
    // The last screen rendered: its rows that did not change are passed
    // over at once (while lastValid_), and redraw shows it again.
    std::optional<Screen> last_;
    bool lastValid_ = false;
};

}  // namespace zeph
