// The terminal host against a pseudo-terminal of 80x25: the bytes it sends
// for the first screen, a forced full repaint, a redraw that changes
// nothing and each echoed key, compared with a minimal hand-written escape
// stream; then CPU time for the same steps. ZEPH_BENCH_TERM names the
// terminal type (default tmux-256color).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/Console.h"
#include "host/Cp437.h"
#include "terminal/TerminalHost.h"

namespace zeph {
namespace {

const char* terminalType() {
    const char* t = std::getenv("ZEPH_BENCH_TERM");
    return t != nullptr && t[0] != '\0' ? t : "tmux-256color";
}

// A pseudo-terminal whose far end counts (and can keep) what the host sends.
class Pty {
public:
    Pty() {
        winsize size{};
        size.ws_row = kRows;
        size.ws_col = kColumns;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
        output_ = fdopen(dup(slave_), "w");
        input_ = fdopen(dup(slave_), "r");
        reader_ = std::thread([this] { readLoop(); });
    }
    ~Pty() {
        stop_ = true;
        reader_.join();
        std::fclose(output_);
        std::fclose(input_);
        close(slave_);
        close(master_);
    }

    TerminalHost::Options options() const {
        TerminalHost::Options o;
        o.input = input_;
        o.output = output_;
        o.terminalType = terminalType();
        o.restoreOnSignals = false;
        return o;
    }
    // Keys typed on the terminal.
    void type(std::string_view bytes) {
        if (write(master_, bytes.data(), bytes.size()) < 0) throw std::runtime_error("write to pty failed");
    }

    // Waits until the output has stopped coming, then the bytes so far.
    std::size_t settle() {
        std::size_t last = bytes_.load();
        auto quietSince = std::chrono::steady_clock::now();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::size_t now = bytes_.load();
            if (now != last) {
                last = now;
                quietSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(30)) {
                return now;
            }
        }
    }
    void keep(bool on) {
        std::lock_guard lock(mutex_);
        keep_ = on;
        kept_.clear();
    }
    std::string kept() {
        std::lock_guard lock(mutex_);
        return kept_;
    }

private:
    void readLoop() {
        char buffer[65536];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            bytes_ += static_cast<std::size_t>(n);
            std::lock_guard lock(mutex_);
            if (keep_) kept_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::FILE* output_ = nullptr;
    std::FILE* input_ = nullptr;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> bytes_{0};
    std::mutex mutex_;
    bool keep_ = false;
    std::string kept_;
};

void put(Screen& s, int row, int column, std::string_view utf8, std::uint8_t attr = 0x1F) {
    for (char c : utf8ToCp437(utf8)) {
        if (column > kColumns) break;
        s.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attr};
    }
}

// A full game board: title, names, column heads, a rule, eighteen rows of
// probes in four column sets, and the message box.
Screen boardScreen() {
    Screen s;
    for (Cell& c : s.cells) c = Cell{' ', 0x1F};
    put(s, 1, 34, "ZEPHORANDUM", 0x1E);
    put(s, 2, 3, "ALICE                 BOB                   CAROL");
    put(s, 3, 3, "EVEN       ODD        EVEN       ODD        EVEN       ODD");
    std::string rule;
    for (int i = 0; i < 80; ++i) rule += "─";
    put(s, 4, 1, rule);
    const char* words[] = {"CRANE", "SLATE", "PLUMB", "GHOST", "TRICK", "WALTZ", "FJORD", "NYMPH"};
    for (int row = 5; row <= 22; ++row) {
        for (int set = 0; set < 6; ++set) {
            put(s, row, 3 + set * 11 + (set % 2), words[(row * 3 + set) % 8]);
        }
        put(s, row, 72, std::to_string(row - 4));
    }
    std::string top = "┌", bottom = "└";
    for (int i = 0; i < 63; ++i) {
        top += "─";
        bottom += "─";
    }
    put(s, 23, 10, top + "┐");
    put(s, 24, 10, "│ ALICE, your probe word?                                       │");
    put(s, 25, 10, bottom + "┘");
    return s;
}

// A cleared screen with a prompt and the entry cursor behind it.
Screen entryScreen() {
    Screen s;
    for (Cell& c : s.cells) c = Cell{' ', 0x1F};
    put(s, 10, 1, "Choice? ");
    s.cursorRow = 10;
    s.cursorColumn = 9;
    s.cursor = CursorShape::Underline;
    return s;
}

void typeChar(Screen& s, char c) {
    s.at(s.cursorRow, s.cursorColumn) = Cell{static_cast<std::uint8_t>(c), 0x1F};
    ++s.cursorColumn;
}
void backspace(Screen& s) {
    --s.cursorColumn;
    s.at(s.cursorRow, s.cursorColumn) = Cell{' ', 0x1F};
}

// The SGR parameters that change the terminal from one attribute to another.
std::string sgrChange(int from, std::uint8_t to, int colours) {
    auto fgCode = [&](std::uint8_t a) {
        static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        int base = order[a & 7];
        if ((a & 8) && colours >= 16) return std::to_string(90 + base);
        return std::to_string(30 + base);
    };
    auto bgCode = [](std::uint8_t a) {
        static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return std::to_string(40 + order[(a >> 4) & 7]);
    };
    std::string params;
    auto add = [&](const std::string& p) { params += (params.empty() ? "" : ";") + p; };
    if (colours < 16 && (from < 0 || ((from & 8) != 0) != ((to & 8) != 0))) add((to & 8) ? "1" : "22");
    if (from < 0 || fgCode(static_cast<std::uint8_t>(from)) != fgCode(to)) add(fgCode(to));
    if (from < 0 || bgCode(static_cast<std::uint8_t>(from)) != bgCode(to)) add(bgCode(to));
    return params.empty() ? "" : "\033[" + params + "m";
}

// The shortest stream a person would write for the same cells: colours only
// where they change, every glyph in UTF-8, the rows joined by the terminal's
// own wrap. On a terminal that erases in the current colours (bce) the
// screen is erased in its commonest colours first and blank runs are skipped
// over instead of written.
std::string minimalStream(const Screen& s, bool bce, int colours) {
    std::string out = "\033[H";
    int current = -1;
    if (!bce) {
        for (const Cell& c : s.cells) {
            out += sgrChange(current, c.attr, colours);
            current = c.attr;
            appendUtf8(out, cp437ToUnicode(c.ch));
        }
        return out;
    }
    int count[256] = {};
    for (const Cell& c : s.cells) ++count[c.attr];
    std::uint8_t common = 0;
    for (int a = 0; a < 256; ++a) {
        if (count[a] > count[common]) common = static_cast<std::uint8_t>(a);
    }
    out += sgrChange(current, common, colours) + "\033[2J";
    current = common;
    const Cell blank{' ', common};
    for (int row = 1; row <= kRows; ++row) {
        int first = 1;
        while (first <= kColumns && s.at(row, first) == blank) ++first;
        if (first > kColumns) continue;  // erased already
        int last = kColumns;
        while (s.at(row, last) == blank) --last;
        out += "\033[" + std::to_string(row) + ";" + std::to_string(first) + "H";
        for (int column = first; column <= last;) {
            const Cell& c = s.at(row, column);
            if (c == blank) {
                int n = 0;
                while (s.at(row, column + n) == blank) ++n;
                const std::string skip = "\033[" + std::to_string(n) + "C";
                if (skip.size() < static_cast<std::size_t>(n)) {
                    out += skip;
                } else {
                    out += sgrChange(current, common, colours);
                    current = common;
                    out.append(static_cast<std::size_t>(n), ' ');
                }
                column += n;
                continue;
            }
            out += sgrChange(current, c.attr, colours);
            current = c.attr;
            appendUtf8(out, cp437ToUnicode(c.ch));
            ++column;
        }
    }
    return out;
}

// Forwards to the terminal host, with keys from a list: the real console's
// entry editor then echoes them through the real host.
class ScriptedKeys : public Host {
public:
    explicit ScriptedKeys(TerminalHost& t) : t_(t) {}
    std::deque<Key> keys;
    std::function<void()> onPresent;
    void present(const Screen& s) override {
        t_.present(s);
        if (onPresent) onPresent();
    }
    Key nextKey() override {
        if (keys.empty()) throw InputClosed();
        Key k = keys.front();
        keys.pop_front();
        return k;
    }
    std::optional<Key> keyWithin(int) override {
        if (keys.empty()) return std::nullopt;
        return nextKey();
    }
    void discardTypeAhead() override { keys.clear(); }
    bool monochrome() override { return t_.monochrome(); }
    void bell() override { t_.bell(); }
    Speaker& speaker() override { return t_.speaker(); }
    void printerWrite(std::string_view b) override { t_.printerWrite(b); }
    double secondsSinceMidnight() override { return t_.secondsSinceMidnight(); }
    void pause(int ms) override { t_.pause(ms); }

private:
    TerminalHost& t_;
};

void report() {
    const char* type = terminalType();
    std::printf("Bytes sent to a %s pseudo-terminal of 80x25\n", type);
    Pty pty;
    const Screen board = boardScreen();
    std::size_t mark = pty.settle();
    auto sent = [&] {
        std::size_t now = pty.settle();
        std::size_t n = now - mark;
        mark = now;
        return n;
    };
    auto host = std::make_unique<TerminalHost>(pty.options());
    host->present(board);
    const std::size_t first = sent();
    pty.keep(true);
    host->repaintAll();
    host->present(board);
    const std::size_t repaint = sent();
    const std::string repaintBytes = pty.kept();
    pty.keep(false);
    host->present(board);
    const std::size_t unchanged = sent();

    const bool bce = std::string(type).find("xterm") == 0;  // of the types measured here, only xterm has bce
    const int colours = std::string(type).find("256") != std::string::npos ? 256 : 8;
    const std::size_t minimal = minimalStream(board, bce, colours).size();
    std::printf("  %-44s %6zu\n", "first screen (the board)", first);
    std::printf("  %-44s %6zu\n", "forced full repaint", repaint);
    std::printf("  %-44s %6zu\n", "minimal hand-written stream, same cells", minimal);
    std::printf("  %-44s %6.2f  (goal <= 1.25)\n", "repaint / minimal", static_cast<double>(repaint) / minimal);
    std::printf("  %-44s %6zu  (goal <= 10)\n", "redraw that changes nothing", unchanged);

    // Keys through the real console and its entry editor.
    ScriptedKeys keys(*host);
    Console console(keys);
    console.setColors(15, 1);
    console.clearScreen();
    console.present();
    sent();
    std::vector<std::size_t> perKey;
    keys.onPresent = [&] { perKey.push_back(sent()); };
    for (char c : std::string("abc")) keys.keys.push_back(Key::character(static_cast<std::uint8_t>(c)));
    keys.keys.push_back(Key::named(KeyName::Backspace));
    keys.keys.push_back(Key::named(KeyName::Enter));
    console.locate(10, 1);
    std::string entry = console.inputLine("Text? ");
    console.present();  // the wait after the entry: the cursor has gone to the next row, hidden
    // perKey[0] is the prompt itself; then one present after each key.
    const char* names[] = {"prompt \"Text? \" and cursor",
                           "echoed key at the end of the entry (a)",
                           "echoed key (b)",
                           "echoed key (c)",
                           "Backspace at the end of the entry",
                           "Enter (the next wait)"};
    for (std::size_t i = 0; i < perKey.size() && i < 6; ++i) {
        const char* goal = i >= 1 && i <= 3 ? "  (goal 1)" : i == 4 ? "  (goal <= 3)" : i == 5 ? "  (goal <= 10)" : "";
        std::printf("  %-44s %6zu%s\n", names[i], perKey[i], goal);
    }
    keys.onPresent = nullptr;
    host.reset();
    std::printf("  %-44s %6zu\n", "ending (terminal restored)", sent());
    if (std::getenv("ZEPH_BENCH_DUMP") != nullptr) {
        std::fwrite(repaintBytes.data(), 1, repaintBytes.size(), stderr);
    }
    std::printf("\n");
}

// --- CPU --------------------------------------------------------------------

void BM_FirstScreen(benchmark::State& state) {
    Pty pty;
    const Screen board = boardScreen();
    for (auto _ : state) {
        auto host = std::make_unique<TerminalHost>(pty.options());
        host->present(board);
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State& state) {
    Pty pty;
    const Screen board = boardScreen();
    TerminalHost host(pty.options());
    host.present(board);
    for (auto _ : state) {
        host.repaintAll();
        host.present(board);
    }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

void BM_RedrawNoChange(benchmark::State& state) {
    Pty pty;
    const Screen board = boardScreen();
    TerminalHost host(pty.options());
    host.present(board);
    for (auto _ : state) host.present(board);
}
BENCHMARK(BM_RedrawNoChange)->Unit(benchmark::kMicrosecond);

void BM_EchoedKey(benchmark::State& state) {
    Pty pty;
    Screen screen = entryScreen();
    TerminalHost host(pty.options());
    host.present(screen);
    bool typed = false;
    for (auto _ : state) {
        // A key at the end of the entry, then Backspace: one present each.
        if (typed) {
            backspace(screen);
        } else {
            typeChar(screen, 'x');
        }
        typed = !typed;
        host.present(screen);
    }
}
BENCHMARK(BM_EchoedKey)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zeph

int main(int argc, char** argv) {
    zeph::report();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
