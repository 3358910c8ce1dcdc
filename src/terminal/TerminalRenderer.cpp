#include "terminal/TerminalRenderer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <optional>

#include "host/Cp437.h"

// terminfo's parameter expansion (libtinfo); its header is left out because
// it defines a macro for every capability name.
extern "C" char* tiparm(const char* format, ...);

namespace zeph {
namespace {

// One SGR sequence, ESC [ digits and semicolons m.
bool isSgr(const std::string& s) {
    if (s.size() < 3 || s[0] != '\033' || s[1] != '[' || s.back() != 'm') return false;
    return std::all_of(s.begin() + 2, s.end() - 1, [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// The parameters of an SGR sequence: "1" of ESC [ 1 m.
std::string_view sgrParameters(const std::string& s) { return std::string_view(s).substr(2, s.size() - 3); }

// sgr0 without the character set resets some terminals add to it.
std::string withoutCharsetReset(std::string s) {
    for (const std::string_view part : {std::string_view("\033(B"), std::string_view("\017")}) {
        for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part)) s.erase(at, part.size());
    }
    return s;
}

void appendNumber(std::string& out, int n) {
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (length > 0) out += digits[--length];
}

constexpr std::uint32_t kBlankBit = 0x80000000u;
constexpr int kShortGap = 4;
constexpr std::uint32_t kUnknownLook = 0xFFFFFFFFu;

}  // namespace

std::array<GlyphBytes, 256> glyphTable(Charset charset, std::string_view acsc) {
    // The line-drawing letters the terminal has (acsc pairs a VT100 letter
    // with the terminal's own).
    std::array<char, 128> lineDrawing{};
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const auto letter = static_cast<unsigned char>(acsc[i]);
        if (letter < 128) lineDrawing[letter] = acsc[i + 1];
    }
    std::array<GlyphBytes, 256> glyphs{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        GlyphBytes& g = glyphs[byte];
        if (byte >= 0x20 && byte < 0x7F) {
            g.bytes[0] = static_cast<char>(byte);
            continue;
        }
        const char32_t u = cp437ToUnicode(byte);
        if (charset == Charset::Utf8) {
            // Every glyph of code page 437 takes one cell; none is beyond
            // U+FFFF.
            if (u < 0x80) {
                g.bytes[0] = static_cast<char>(u);
            } else if (u < 0x800) {
                g.bytes = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
                g.length = 2;
            } else {
                g.bytes = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (u & 0x3F))};
                g.length = 3;
            }
            continue;
        }
        if (charset == Charset::Locale) {
            // The locale's own character set may hold it (an accented letter
            // in Latin-1, say).
            char buffer[MB_LEN_MAX];
            std::mbstate_t state{};
            const std::size_t n = wcrtomb(buffer, static_cast<wchar_t>(u), &state);
            if (n != static_cast<std::size_t>(-1) && n <= g.bytes.size() && wcwidth(static_cast<wchar_t>(u)) == 1) {
                g.length = static_cast<std::uint8_t>(n);
                std::memcpy(g.bytes.data(), buffer, n);
                continue;
            }
        }
        if (const char letter = lineDrawingLetter(byte)) {
            const char text = lineDrawing[static_cast<unsigned char>(letter)];
            if (text >= 0x20 && text < 0x7F) {
                g.bytes[0] = text;
                g.lineDrawing = true;
                continue;
            }
        }
        g.bytes[0] = asciiApproximation(byte);
    }
    return glyphs;
}

TerminalRenderer::TerminalRenderer(TerminalStrings strings, const std::array<GlyphBytes, 256>& glyphs)
    : strings_(std::move(strings)), glyphs_(glyphs) {
    // Attributes can be joined into one sequence where each of them is one.
    const std::string reset = withoutCharsetReset(strings_.sgr0);
    bool ansi = reset == "\033[m" || reset == "\033[0m";
    for (const std::string* s : {&strings_.bold, &strings_.blink, &strings_.rev, &strings_.smul}) {
        if (!s->empty() && !isSgr(*s)) ansi = false;
    }
    // Each colour string is checked when it is first expanded (colour()).
    ansiAttributes_ = ansi;
    for (int c = 0; c < 256; ++c) {
        const GlyphBytes& g = glyphs_[static_cast<std::size_t>(c)];
        blank_[static_cast<std::size_t>(c)] = g.length == 1 && g.bytes[0] == ' ' && !g.lineDrawing;
    }
    cup_ = Expansion(strings_.cup, 2, false);
    cuf_ = Expansion(strings_.cuf, 1, false);
    hpa_ = Expansion(strings_.hpa, 1, false);
    ech_ = Expansion(strings_.ech, 1, false);
    csr_ = Expansion(strings_.csr, 2, false);
    if (strings_.rep.rfind("%p1%c", 0) == 0) rep_ = Expansion(strings_.rep, 1, true);
}

std::string TerminalRenderer::param(const std::string& s, int a) {
    if (s.empty()) return {};
    const char* r = tiparm(s.c_str(), a);
    return r != nullptr ? std::string(r) : std::string();
}

std::string TerminalRenderer::param(const std::string& s, int a, int b) {
    if (s.empty()) return {};
    const char* r = tiparm(s.c_str(), a, b);
    return r != nullptr ? std::string(r) : std::string();
}

// Nearly every parameterised string is plain text around decimal numbers
// (ESC [ %i %p1 %d ; %p2 %d H): such a string is put together here, without
// terminfo's interpreter, which is many times slower. Anything else goes
// through the interpreter.
TerminalRenderer::Expansion::Expansion(std::string format, int parameters, bool leadCharacter)
    : format_(std::move(format)), parameters_(parameters), leadCharacter_(leadCharacter) {
    if (format_.empty()) return;
    const std::string_view f = format_;
    int increment = 0;
    int slots = 0;
    std::size_t i = 0;
    if (leadCharacter_) {
        if (!f.starts_with("%p1%c")) return;
        i = 5;
    }
    while (i < f.size()) {
        const std::string_view rest = f.substr(i);
        if (rest[0] != '%') {
            text_[static_cast<std::size_t>(slots)] += rest[0];
            ++i;
        } else if (rest.starts_with("%%")) {
            text_[static_cast<std::size_t>(slots)] += '%';
            i += 2;
        } else if (rest.starts_with("%i")) {
            increment = 1;
            i += 2;
        } else if (slots < 2 && rest.size() >= 5 && rest.starts_with("%p") && (rest[2] == '1' || rest[2] == '2')) {
            const int which = rest[2] - '0';
            int offset = increment;
            if (rest.substr(3).starts_with("%d")) {
                i += 5;
            } else if (rest.substr(3).starts_with("%{1}%-%d")) {
                offset -= 1;
                i += 11;
            } else {
                return;
            }
            which_[static_cast<std::size_t>(slots)] = which;
            offset_[static_cast<std::size_t>(slots)] = offset;
            ++slots;
        } else {
            return;
        }
    }
    slots_ = slots;
    plain_ = true;
}

std::string TerminalRenderer::Expansion::interpret(int a, int b) const {
    std::string r = leadCharacter_     ? param(format_, 'x', a)
                    : parameters_ == 2 ? param(format_, a, b)
                                       : param(format_, a);
    if (leadCharacter_) {
        if (r.empty() || r[0] != 'x') return {};
        r.erase(0, 1);
    }
    return r;
}

std::string TerminalRenderer::Expansion::expand(int a, int b) const {
    if (!plain_) return format_.empty() ? std::string() : interpret(a, b);
    // The parameters as terminfo numbers them: a character ahead of the
    // count in a repeat.
    const int p1 = leadCharacter_ ? 'x' : a;
    const int p2 = leadCharacter_ ? a : b;
    std::string out = text_[0];
    for (int k = 0; k < slots_; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        appendNumber(out, (which_[slot] == 1 ? p1 : p2) + offset_[slot]);
        out += text_[slot + 1];
    }
    return out;
}

bool TerminalRenderer::blankGlyph(std::uint8_t ch) const { return blank_[ch]; }

// Colours, bold and blink do not show on a blank; the background, reverse
// video and underline do.
std::uint32_t TerminalRenderer::blankLook(const Style& s) {
    return kBlankBit | static_cast<std::uint32_t>((s.bg + 1) & 0x1F) | (s.reverse ? 0x20u : 0u) |
           (s.underline ? 0x40u : 0u);
}

void TerminalRenderer::prepare(std::uint8_t attr) {
    const Style st = cellStyle(attr, strings_.traits);
    styles_[attr] = st;
    blankLook_[attr] = blankLook(st);
    look_[attr] = static_cast<std::uint32_t>((st.fg + 1) & 0x1F) |
                  (static_cast<std::uint32_t>((st.bg + 1) & 0x1F) << 5) | (st.bold ? 0x400u : 0u) |
                  (st.blink ? 0x800u : 0u) | (st.reverse ? 0x1000u : 0u) | (st.underline ? 0x2000u : 0u);
    prepared_[attr] = true;
}

const std::string& TerminalRenderer::colour(std::array<std::string, 16>& cache, const std::string& format, int c) {
    std::string& s = c >= 0 && c < 16 ? cache[static_cast<std::size_t>(c)] : scratch_;
    if (s.empty() || &s == &scratch_) {
        s = param(format, c);
        if (!isSgr(s)) ansiAttributes_ = false;
    }
    return s;
}

void TerminalRenderer::setStyle(const Style& want, std::string& out) {
    if (terminal_.styleKnown && want == terminal_.style) return;
    const bool reset = !terminal_.styleKnown || (terminal_.style.bold && !want.bold) ||
                       (terminal_.style.blink && !want.blink) || (terminal_.style.reverse && !want.reverse) ||
                       (terminal_.style.underline && !want.underline) || (terminal_.style.fg >= 0 && want.fg < 0) ||
                       (terminal_.style.bg >= 0 && want.bg < 0);
    auto turnsOn = [&](bool now, bool before) { return now && (reset || !before); };
    // Expanded first: a colour string that is not one SGR sequence rules out
    // joining the attributes.
    if (want.fg >= 0) colour(setaf_, strings_.setaf, want.fg);
    if (want.bg >= 0) colour(setab_, strings_.setab, want.bg);
    if (ansiAttributes_) {
        std::string params = reset ? "0" : "";
        auto add = [&](std::string_view p) {
            if (p.empty()) return;
            if (!params.empty()) params += ';';
            params += p;
        };
        if (turnsOn(want.bold, terminal_.style.bold)) add(sgrParameters(strings_.bold));
        if (turnsOn(want.blink, terminal_.style.blink)) add(sgrParameters(strings_.blink));
        if (turnsOn(want.reverse, terminal_.style.reverse)) add(sgrParameters(strings_.rev));
        if (turnsOn(want.underline, terminal_.style.underline)) add(sgrParameters(strings_.smul));
        if (want.fg >= 0 && (reset || want.fg != terminal_.style.fg))
            add(sgrParameters(colour(setaf_, strings_.setaf, want.fg)));
        if (want.bg >= 0 && (reset || want.bg != terminal_.style.bg))
            add(sgrParameters(colour(setab_, strings_.setab, want.bg)));
        out += "\033[";
        if (params != "0") out += params;
        out += 'm';
    } else {
        if (reset) {
            out += strings_.sgr0;
            // Some terminals' sgr0 also selects the normal character set.
            if (strings_.sgr0 != withoutCharsetReset(strings_.sgr0)) terminal_.lineDrawing = false;
        }
        if (turnsOn(want.bold, terminal_.style.bold)) out += strings_.bold;
        if (turnsOn(want.blink, terminal_.style.blink)) out += strings_.blink;
        if (turnsOn(want.reverse, terminal_.style.reverse)) out += strings_.rev;
        if (turnsOn(want.underline, terminal_.style.underline)) out += strings_.smul;
        if (want.fg >= 0 && (reset || want.fg != terminal_.style.fg)) out += colour(setaf_, strings_.setaf, want.fg);
        if (want.bg >= 0 && (reset || want.bg != terminal_.style.bg)) out += colour(setab_, strings_.setab, want.bg);
    }
    terminal_.style = want;
    terminal_.styleKnown = true;
}

bool TerminalRenderer::fitsBlank(const Style& want) const {
    return terminal_.styleKnown && terminal_.style.bg == want.bg && terminal_.style.reverse == want.reverse &&
           terminal_.style.underline == want.underline;
}

// A blank takes the colour and boldness already set, whatever its own are;
// when its background must change anyway, it takes its own attributes, which
// the text around it most likely shares.
void TerminalRenderer::setBlankStyle(const Style& want, std::string& out) {
    if (!fitsBlank(want)) setStyle(want, out);
}

void TerminalRenderer::setLineDrawing(bool on, std::string& out) {
    if (on == terminal_.lineDrawing) return;
    out += on ? strings_.smacs : strings_.rmacs;
    terminal_.lineDrawing = on;
}

std::size_t TerminalRenderer::moveCost(int row, int column) {
    // A trial move, undone.
    std::string probe;
    const int savedRow = terminal_.row;
    const int savedColumn = terminal_.column;
    const bool savedKnown = terminal_.positionKnown;
    const bool savedWrap = terminal_.pendingWrap;
    moveTo(row, column, probe);
    terminal_.row = savedRow;
    terminal_.column = savedColumn;
    terminal_.positionKnown = savedKnown;
    terminal_.pendingWrap = savedWrap;
    return probe.size();
}

void TerminalRenderer::moveTo(int row, int column, std::string& out) {
    if (terminal_.positionKnown && !terminal_.pendingWrap && row == terminal_.row && column == terminal_.column) return;
    std::string best = row == 0 && column == 0 && !strings_.home.empty() ? strings_.home : cup_.expand(row, column);
    auto consider = [&](std::string candidate) {
        if (!candidate.empty() && candidate.size() < best.size()) best = std::move(candidate);
    };
    if (terminal_.positionKnown) {
        if (row == terminal_.row) {
            if (column == 0) consider(strings_.cr);
            if (!terminal_.pendingWrap && column > terminal_.column) {
                consider(column - terminal_.column == 1 ? strings_.cuf1 : cuf_.expand(column - terminal_.column));
            }
            if (!terminal_.pendingWrap && column < terminal_.column && terminal_.column - column <= 4 &&
                !strings_.cub1.empty()) {
                std::string back;
                for (int k = column; k < terminal_.column; ++k) back += strings_.cub1;
                consider(back);
            }
            consider(hpa_.expand(column));
        } else if (row > terminal_.row && column == 0 && !strings_.cr.empty()) {
            // Line feeds stay inside the screen here, so nothing scrolls.
            consider(strings_.cr + std::string(static_cast<std::size_t>(row - terminal_.row), '\n'));
        }
    }
    out += best;
    terminal_.row = row;
    terminal_.column = column;
    terminal_.positionKnown = true;
    terminal_.pendingWrap = false;
}

void TerminalRenderer::advance(int count) {
    while (count > 0) {
        if (terminal_.pendingWrap) {
            ++terminal_.row;
            terminal_.column = 0;
            terminal_.pendingWrap = false;
        }
        // The last column waits for the next character before wrapping.
        const int room = terminal_.columns - terminal_.column;
        if (count < room) {
            terminal_.column += count;
            return;
        }
        count -= room;
        terminal_.column = terminal_.columns - 1;
        terminal_.pendingWrap = true;
    }
}

void TerminalRenderer::clearAll(const Style& blank, int lines, int columns, std::string& out) {
    lastValid_ = false;
    setBlankStyle(blank, out);
    if (!strings_.clear.empty()) {
        out += strings_.clear;
        terminal_.shown.fill(blankLook(terminal_.style));
    } else {
        terminal_.shown.fill(kUnknownLook);
    }
    terminal_.lines = lines;
    terminal_.columns = columns;
    terminal_.positionKnown = !strings_.clear.empty();
    terminal_.row = terminal_.column = 0;
    terminal_.pendingWrap = false;
}

void TerminalRenderer::paintOutside(int lines, int columns, std::string& out) {
    if (lines <= kRows && columns <= kColumns) return;
    const Style& outside = styleOf(0x07);
    if (!strings_.clear.empty() && fitsBlank(outside)) return;  // the clear painted it already
    setBlankStyle(outside, out);
    const bool erase = erasable(terminal_.style) && !strings_.el.empty();
    for (int row = 0; row < lines; ++row) {
        const int from = row < kRows ? kColumns : 0;
        if (from >= columns) continue;
        moveTo(row, from, out);
        if (erase) {
            out += strings_.el;
        } else {
            setLineDrawing(false, out);
            out.append(static_cast<std::size_t>(columns - from), ' ');
            advance(columns - from);
        }
    }
}

void TerminalRenderer::paintRow(const Screen& screen, int row, std::string& out) {
    std::array<std::uint32_t, kColumns> want{};
    const Cell* cells = &screen.cells[static_cast<std::size_t>(row * kColumns)];
    std::uint32_t* shown = &terminal_.shown[static_cast<std::size_t>(row * kColumns)];
    bool any = false;
    for (int c = 0; c < kColumns; ++c) {
        want[static_cast<std::size_t>(c)] = lookOf(cells[c].ch, cells[c].attr);
        any = any || want[static_cast<std::size_t>(c)] != shown[c];
    }
    if (!any) return;
    // The bottom right corner of a terminal that scrolls when it is written.
    const int last =
        (!strings_.xenl && row == terminal_.lines - 1 && terminal_.columns == kColumns) ? kColumns - 1 : kColumns;
    int col = 0;
    while (col < last) {
        if (want[static_cast<std::size_t>(col)] == shown[col]) {
            ++col;
            continue;
        }
        const Style& style = styleOf(cells[col].attr);
        // The rest of the row blank in one colour the terminal erases in.
        if (!strings_.el.empty() && (want[static_cast<std::size_t>(col)] & kBlankBit) != 0 && erasable(style) &&
            (terminal_.columns == kColumns || blankLook(styleOf(0x07)) == want[static_cast<std::size_t>(col)])) {
            int changed = 0;
            bool blankTail = true;
            for (int c = col; c < kColumns && blankTail; ++c) {
                blankTail = want[static_cast<std::size_t>(c)] == want[static_cast<std::size_t>(col)];
                changed += want[static_cast<std::size_t>(c)] != shown[c] ? 1 : 0;
            }
            if (blankTail && changed > static_cast<int>(strings_.el.size())) {
                moveTo(row, col, out);
                setBlankStyle(style, out);
                out += strings_.el;
                std::fill(shown + col, shown + kColumns, want[static_cast<std::size_t>(col)]);
                return;
            }
        }
        // Reach the cell: a cursor movement, or the cells between written
        // again where that is shorter (a move forward takes three bytes or
        // more, so only a short gap can be).
        if (terminal_.positionKnown && !terminal_.pendingWrap && row == terminal_.row && terminal_.column < col &&
            col - terminal_.column <= kShortGap) {
            std::string between;
            bool same = true;
            for (int c = terminal_.column; c < col && same; ++c) {
                const Style& s = styleOf(cells[c].attr);
                same = blankGlyph(cells[c].ch) ? fitsBlank(s) : (terminal_.styleKnown && s == terminal_.style);
                same = same && glyphs_[cells[c].ch].lineDrawing == terminal_.lineDrawing;
                between.append(glyphs_[cells[c].ch].bytes.data(), glyphs_[cells[c].ch].length);
            }
            if (same && between.size() < moveCost(row, col)) {
                out += between;
                advance(col - terminal_.column);
            }
        }
        const bool wraps = terminal_.pendingWrap && row == terminal_.row + 1 && col == 0 &&
                           terminal_.columns == kColumns && row < terminal_.lines;
        if (!wraps) moveTo(row, col, out);
        // A run of one look.
        int end = col + 1;
        while (end < last && want[static_cast<std::size_t>(end)] == want[static_cast<std::size_t>(col)] &&
               want[static_cast<std::size_t>(end)] != shown[end]) {
            ++end;
        }
        const int length = end - col;
        const GlyphBytes& g = glyphs_[cells[col].ch];
        if (blankGlyph(cells[col].ch)) {
            setBlankStyle(style, out);
            if (!strings_.ech.empty() && erasable(terminal_.style) && length > 4) {
                const std::string erase = ech_.expand(length);
                const bool more = end < last && want[static_cast<std::size_t>(end)] != shown[end];
                const std::size_t stepOver = more ? cuf_.expand(length).size() : 0;
                if (!erase.empty() && erase.size() + stepOver < static_cast<std::size_t>(length)) {
                    out += erase;
                    std::fill(shown + col, shown + end, want[static_cast<std::size_t>(col)]);
                    col = end;
                    continue;
                }
            }
        } else {
            setStyle(style, out);
        }
        setLineDrawing(g.lineDrawing, out);
        out.append(g.bytes.data(), g.length);
        if (length > 1) {
            // The repeat is given the character and the whole count; it sends
            // the character (ours, above) and a repeat of the rest. Only a
            // single-byte glyph is repeated: terminals that take the repeat
            // for ASCII do not all take it for a UTF-8 character (tmux 3.3
            // draws one box line where a row of them should be).
            const std::string repeat = g.length == 1 ? rep_.expand(length) : std::string();
            if (!repeat.empty() && repeat.size() < static_cast<std::size_t>(g.length) * (length - 1)) {
                out += repeat;
            } else if (g.length == 1) {
                out.append(static_cast<std::size_t>(length - 1), g.bytes[0]);
            } else {
                for (int k = 1; k < length; ++k) out.append(g.bytes.data(), g.length);
            }
        }
        advance(length);
        std::fill(shown + col, shown + end, want[static_cast<std::size_t>(col)]);
        col = end;
        // The cells that follow go out as they are while each is one of its
        // kind (a run of one look goes round again, for a repeat or an
        // erase) in the attributes and character set already set: the
        // cursor is on them.
        while (
            col < last && want[static_cast<std::size_t>(col)] != shown[col] &&
            (col + 1 == kColumns || want[static_cast<std::size_t>(col) + 1] != want[static_cast<std::size_t>(col)])) {
            const Cell cell = cells[col];
            const GlyphBytes& next = glyphs_[cell.ch];
            const Style& nextStyle = styleOf(cell.attr);
            if (next.lineDrawing != terminal_.lineDrawing ||
                !(blank_[cell.ch] ? fitsBlank(nextStyle) : terminal_.styleKnown && nextStyle == terminal_.style)) {
                break;
            }
            out.append(next.bytes.data(), next.length);
            advance(1);
            shown[col] = want[static_cast<std::size_t>(col)];
            ++col;
        }
    }
}

void TerminalRenderer::placeCursor(const Screen& screen, std::string& out) {
    if (screen.cursor == CursorShape::Hidden) {
        if (strings_.civis.empty()) {
            // It cannot be hidden: out of the way, in the bottom right corner.
            moveTo(kRows - 1, kColumns - 1, out);
        } else if (terminal_.cursorVisible != 0) {
            out += strings_.civis;
        }
        terminal_.cursorVisible = 0;
        return;
    }
    moveTo(std::clamp(screen.cursorRow, 1, kRows) - 1, std::clamp(screen.cursorColumn, 1, kColumns) - 1, out);
    // Underline while overwriting, a block while inserting.
    const int shape = screen.cursor == CursorShape::Underline ? 4 : 2;
    if (strings_.cursorShapes && shape != terminal_.shapeSent) {
        out += "\033[";
        out += static_cast<char>('0' + shape);
        out += " q";
        terminal_.shapeSent = shape;
    }
    if (terminal_.cursorVisible != 1) out += strings_.cnorm;
    terminal_.cursorVisible = 1;
}

// A row the same as in the last screen rendered is what the terminal shows:
// painting a row always brings all of it up to date.
bool TerminalRenderer::rowUnchanged(const Screen& screen, int row) const {
    if (!lastValid_) return false;
    const auto from = static_cast<std::ptrdiff_t>(row * kColumns);
    return std::equal(screen.cells.begin() + from, screen.cells.begin() + from + kColumns, last_->cells.begin() + from);
}

void TerminalRenderer::render(const Screen& screen, int lines, int columns, std::string& out) {
    if (lines != terminal_.lines || columns != terminal_.columns) terminal_.shownValid = false;
    if (terminal_.shownValid) {
        int changed = 0;
        for (int row = 0; row < kRows; ++row) {
            if (rowUnchanged(screen, row)) continue;
            for (int c = 0; c < kColumns; ++c) {
                const auto i = static_cast<std::size_t>(row * kColumns + c);
                changed += lookOf(screen.cells[i].ch, screen.cells[i].attr) != terminal_.shown[i] ? 1 : 0;
            }
        }
        if (changed > kColumns) {
            // A new screen rather than a change: clearing first may be
            // shorter, and so may moving rows up in a scroll region. Each
            // is tried from the same state, the terminal's state is put back
            // after each, and the shortest goes out. (Trials on copies of
            // the whole renderer would take most of the program's stack.)
            const TerminalState before = terminal_;
            terminal_.shownValid = false;
            std::string viaClear;
            renderChange(screen, lines, columns, viaClear);
            restore(before);
            Scroll move{};
            const bool scrolls = findScroll(screen, move);
            std::string viaScroll;
            if (scrolls) {
                scroll(move, viaScroll);
                renderChange(screen, lines, columns, viaScroll);
                restore(before);
            }
            std::string direct;
            renderChange(screen, lines, columns, direct);
            if (scrolls && viaScroll.size() < direct.size() && viaScroll.size() < viaClear.size()) {
                restore(before);
                scroll(move, out);
                renderChange(screen, lines, columns, out);
            } else if (viaClear.size() < direct.size()) {
                restore(before);
                terminal_.shownValid = false;
                renderChange(screen, lines, columns, out);
            } else {
                out += direct;
            }
            return;
        }
    }
    renderChange(screen, lines, columns, out);
}

void TerminalRenderer::restore(const TerminalState& before) {
    terminal_ = before;
    // The trial took the new screen for the last one: no row of it may be
    // passed over as drawn.
    lastValid_ = false;
}

bool TerminalRenderer::findScroll(const Screen& screen, Scroll& found) {
    // Only where the region's rows are the game's alone: a wider terminal's
    // cells beside them would move too.
    if (csr_.expand(0, 1).empty() || terminal_.columns != kColumns || terminal_.lines < kRows) return false;
    std::array<std::uint32_t, kRows * kColumns> want{};
    for (std::size_t i = 0; i < want.size(); ++i) want[i] = lookOf(screen.cells[i].ch, screen.cells[i].attr);
    auto same = [&](int wantRow, int shownRow) {
        return std::equal(want.begin() + wantRow * kColumns, want.begin() + (wantRow + 1) * kColumns,
                          terminal_.shown.begin() + shownRow * kColumns);
    };
    int bestGain = 1;  // a single row is cheaper to paint
    for (int count = 1; count < kRows; ++count) {
        for (int row = 0; row + count < kRows;) {
            if (!same(row, row + count)) {
                ++row;
                continue;
            }
            const int top = row;
            int gain = 0;
            for (; row + count < kRows && same(row, row + count); ++row) gain += same(row, row) ? 0 : 1;
            if (gain > bestGain) {
                bestGain = gain;
                found = {top, row - 1 + count, count};
            }
        }
    }
    return bestGain > 1;
}

void TerminalRenderer::scroll(const Scroll& s, std::string& out) {
    // Terminals put the cursor somewhere (most at home) when the region is
    // set: it is moved after each setting.
    out += csr_.expand(s.top, s.bottom);
    terminal_.positionKnown = false;
    moveTo(s.bottom, 0, out);
    const std::string& feed = strings_.ind.empty() ? std::string("\n") : strings_.ind;
    for (int k = 0; k < s.count; ++k) out += feed;
    out += csr_.expand(0, terminal_.lines - 1);
    terminal_.positionKnown = false;
    // The rows brought in are erased in the background set where the
    // terminal erases in it, else in the default one.
    const std::uint32_t fresh =
        strings_.bce ? (terminal_.styleKnown ? blankLook(terminal_.style) : kUnknownLook) : blankLook(Style{});
    const auto at = [](int row) { return static_cast<std::ptrdiff_t>(row * kColumns); };
    std::copy(terminal_.shown.begin() + at(s.top + s.count), terminal_.shown.begin() + at(s.bottom + 1),
              terminal_.shown.begin() + at(s.top));
    std::fill(terminal_.shown.begin() + at(s.bottom + 1 - s.count), terminal_.shown.begin() + at(s.bottom + 1), fresh);
    lastValid_ = false;
}

void TerminalRenderer::renderChange(const Screen& screen, int lines, int columns, std::string& out) {
    // Hidden first, so it is not seen crossing the screen.
    if (screen.cursor == CursorShape::Hidden && !parksCursor()) placeCursor(screen, out);
    if (!terminal_.shownValid) {
        // Cleared in the background that covers most blanks and that the
        // terminal can erase in.
        std::array<int, 256> count{};
        for (const Cell& c : screen.cells) {
            if (blankGlyph(c.ch)) ++count[c.attr];
        }
        Style blank;
        int best = -1;
        for (int a = 0; a < 256; ++a) {
            if (count[static_cast<std::size_t>(a)] == 0) continue;
            const Style& s = styleOf(static_cast<std::uint8_t>(a));
            if (count[static_cast<std::size_t>(a)] > best && !s.reverse && !s.underline && erasable(s)) {
                best = count[static_cast<std::size_t>(a)];
                blank = s;
            }
        }
        if (best <= 0) blank = Style{};
        clearAll(blank, lines, columns, out);
        paintOutside(lines, columns, out);
        terminal_.shownValid = true;
    }
    for (int row = 0; row < kRows; ++row) {
        if (!rowUnchanged(screen, row)) paintRow(screen, row, out);
    }
    if (!last_ || &screen != &*last_) last_ = screen;
    lastValid_ = true;
    // Parked last where it cannot be hidden, so nothing moves it after.
    if (screen.cursor != CursorShape::Hidden || parksCursor()) placeCursor(screen, out);
}

bool TerminalRenderer::redraw(int lines, int columns, std::string& out) {
    if (!last_) return false;
    invalidate();
    const Screen screen = *last_;
    render(screen, lines, columns, out);
    return true;
}

void TerminalRenderer::remember(const Screen& screen) {
    last_ = screen;
    lastValid_ = false;
}

void TerminalRenderer::enter(std::string& out) {
    out += strings_.smcup;
    out += strings_.smkx;
    out += strings_.enacs;
    terminal_.lineDrawing = false;
    invalidate();
}

void TerminalRenderer::leave(std::string& out) {
    release(out);
    out += strings_.cnorm;
    out += strings_.rmkx;
    out += strings_.rmcup;
    // Again on the main screen: terminals that keep the cursor mode per
    // screen bring back the one it had when the alternate screen came up.
    out += strings_.cnorm;
    invalidate();
}

std::string TerminalRenderer::leavingBytes() const {
    std::string bytes = strings_.sgr0;
    if (strings_.cursorShapes) bytes += "\033[0 q";
    bytes += strings_.cnorm;
    bytes += strings_.rmkx;
    bytes += strings_.rmcup;
    bytes += strings_.cnorm;
    return bytes;
}

void TerminalRenderer::bell(std::string& out) const { out += strings_.bel.empty() ? strings_.flash : strings_.bel; }

void TerminalRenderer::renderNotice(std::string_view first, std::string_view second, std::string& out) {
    if (terminal_.cursorVisible != 0 && !strings_.civis.empty()) out += strings_.civis;
    terminal_.cursorVisible = 0;
    setStyle(Style{}, out);
    setLineDrawing(false, out);
    out += strings_.clear;
    if (strings_.clear.empty()) out += cup_.expand(0, 0);
    out += first;
    out += "\r\n";
    out += second;
    terminal_.shownValid = false;
    lastValid_ = false;
    terminal_.positionKnown = false;
}

void TerminalRenderer::invalidate() {
    terminal_.shownValid = false;
    lastValid_ = false;
    terminal_.styleKnown = false;
    terminal_.positionKnown = false;
    terminal_.cursorVisible = -1;
}

void TerminalRenderer::release(std::string& out) {
    if (terminal_.lineDrawing) setLineDrawing(false, out);
    if (!terminal_.styleKnown || !(terminal_.style == Style{})) {
        out += strings_.sgr0;
        if (strings_.sgr0 != withoutCharsetReset(strings_.sgr0)) terminal_.lineDrawing = false;
        terminal_.style = Style{};
        terminal_.styleKnown = true;
    }
    if (terminal_.shapeSent != 0) {
        out += "\033[0 q";
        terminal_.shapeSent = 0;
    }
}

}  // namespace zeph
