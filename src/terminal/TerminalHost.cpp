#include "terminal/TerminalHost.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

#include "host/Cp437.h"
#include "host/Error.h"
#include "terminal/PrinterPort.h"
#include "terminal/QueueSpeaker.h"
#include "terminal/TerminalMapping.h"
#include "terminal/TerminalRenderer.h"
#include "terminal/TerminalRestore.h"
#include "terminal/TerminalType.h"

namespace zeph {
namespace {

bool startsWith(const char* s, const char* prefix) {
    return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

constexpr int kFirstOwnKeyCode = 0x3000;
constexpr wint_t kCtrlZ = 0x1A;
constexpr wint_t kEsc = 0x1B;
// How often a wait for a key looks at the terminal's size.
constexpr int kResizeCheckMilliseconds = 250;

// The sound queue as the program holds it from the start: the real queue
// (its player thread, the sound device) is made by the first entry, so
// nothing of it costs time before the first tone. Until then the speaker is
// silent and idle.
class SpeakerOnDemand : public Speaker {
public:
    explicit SpeakerOnDemand(std::function<std::unique_ptr<Speaker>()> make) : make_(std::move(make)) {}

    void append(SoundEntry entry) override { queue().append(entry); }
    void waitUntilDrained() override {
        if (queue_) queue_->waitUntilDrained();
    }
    bool busy() override { return queue_ && queue_->busy(); }
    void stop() override {
        if (queue_) queue_->stop();
    }
    std::string problem() override { return queue_ ? queue_->problem() : std::string(); }

private:
    Speaker& queue() {
        if (!queue_) queue_ = make_ ? make_() : zeph::makeSpeaker("none");
        return *queue_;
    }

    std::function<std::unique_ptr<Speaker>()> make_;
    std::unique_ptr<Speaker> queue_;
};

}  // namespace

// --- The host ----------------------------------------------------------------

struct TerminalHost::Impl {
    SCREEN* terminal = nullptr;
    std::FILE* input = nullptr;
    std::FILE* output = nullptr;
    bool armedSignals = false;
    std::function<std::unique_ptr<Speaker>()> makeSpeaker;
    std::unique_ptr<Speaker> sound;

    bool monochrome = false;
    TerminalTraits traits;

    // The screen goes out through our own renderer; ncurses only reads keys.
    std::unique_ptr<TerminalRenderer> renderer;
    std::string pending;  // bytes for the terminal, sent in one write

    Screen current;  // the last screen presented
    bool haveCurrent = false;
    int outFd = -1;
    bool tooSmall = false;
    int noticeLines = -1;
    int noticeColumns = -1;
    bool cursorShapes = false;
    bool hasBell = true;

    std::unordered_map<int, Key> ownKeys;
    // Typed text on its way to keys.
    TypedTextDecoder textDecoder;
    std::u32string typedCharacters;
    int nextOwnKey = kFirstOwnKeyCode;

    // Named when the host starts; opened by the first printed byte.
    PrinterPort printer{PrinterPort::pathFromEnvironment()};

    void start(const Options& options);
    void setUpKeys();
    std::array<GlyphBytes, 256> glyphTable(bool utf8) const;
    TerminalStrings terminalStrings() const;
    void showNotice();
    void flush();
    Key keyFromCode(int code) const;
    // What comes next within `milliseconds`: a typed character, a key code
    // of ncurses, or nothing.
    struct Input {
        enum class Kind { None, Character, KeyCode } kind = Kind::None;
        char32_t character = 0;
        int keyCode = 0;
    };
    Input inputWithinMs(int milliseconds);
    Key keyAfterEsc();
    bool inputWithin(int milliseconds) const;
    bool sizeChanged() const;
    void leaveScreen();
    bool canSuspend() const;
    void suspend();
};

void TerminalHost::Impl::start(const Options& options) {
    // The character set is all the program takes from the locale (numbers,
    // for one, are read and written the same way in every locale); loading
    // the other categories would only cost time.
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    input = options.input != nullptr ? options.input : stdin;
    output = options.output != nullptr ? options.output : stdout;
    outFd = fileno(output);
    // Refused before anything reaches the terminal.
    if (isatty(fileno(input)) == 0 || isatty(outFd) == 0) {
        throw std::runtime_error("needs a terminal on standard input and output");
    }
    const char* type = options.terminalType != nullptr ? options.terminalType : std::getenv("TERM");
    checkTerminalType(type, outFd);
    termios modes{};
    const bool haveModes = tcgetattr(outFd, &modes) == 0;

    terminal = newterm(type, output, input);
    if (terminal == nullptr) {
        throw std::runtime_error(std::string("cannot use the terminal type ") + type + "; " + kTerminalTypeHint);
    }
    set_term(terminal);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    // Draw every screen the program waits at, even with keys typed ahead.
    typeahead(-1);
    if (std::getenv("ESCDELAY") == nullptr) set_escdelay(50);

    const char* noColor = std::getenv("NO_COLOR");
    const int colours = tigetnum("colors");
    monochrome = (noColor != nullptr && noColor[0] != '\0') || !has_colors() || colours < 8 ||
                 capability("setaf").empty() || capability("setab").empty();
    traits.colours = monochrome ? 0 : colours;
    traits.monochrome = monochrome;
    traits.canBlink = !capability("blink").empty();
    hasBell = !capability("bel").empty();

    // The cursor shape control (DECSCUSR): from terminfo, or on the terminal
    // families known to take it.
    cursorShapes = !capability("Ss").empty() || startsWith(type, "xterm") || startsWith(type, "tmux") ||
                   startsWith(type, "screen") || startsWith(type, "rxvt-unicode") || startsWith(type, "vte") ||
                   startsWith(type, "foot") || startsWith(type, "alacritty") || startsWith(type, "kitty");

    setUpKeys();
    renderer = std::make_unique<TerminalRenderer>(terminalStrings(), glyphTable(utf8));
    if (options.restoreOnSignals)
        armedSignals = armSignalRestore(outFd, haveModes ? &modes : nullptr, restoreBytes(cursorShapes));

    // Too small: ask the terminal once to make itself 80x25 (many honour the
    // window manipulation sequence); the size notice shows if it does not.
    if (getmaxy(stdscr) < kRows || getmaxx(stdscr) < kColumns) {
        char request[32];
        const int n = std::snprintf(request, sizeof request, "\033[8;%d;%dt", kRows, kColumns);
        if (write(outFd, request, static_cast<std::size_t>(n)) < 0) {
            // The notice will tell the player.
        }
    }
}

void TerminalHost::Impl::setUpKeys() {
    auto bind = [&](const std::string& sequence, KeyName key) {
        if (sequence.empty() || sequence[0] != '\033') return;
        const int code = key_defined(sequence.c_str());
        if (code > 0) {
            if (code > KEY_MAX && !ownKeys.contains(code)) ownKeys[code] = Key::named(key);
            return;
        }
        if (code < 0) return;  // a prefix of a longer definition: leave it alone
        if (define_key(sequence.c_str(), nextOwnKey) == OK) ownKeys[nextOwnKey++] = Key::named(key);
    };
    bind(capability("kLFT5"), KeyName::CtrlLeft);
    bind(capability("kRIT5"), KeyName::CtrlRight);
    bind(capability("kEND5"), KeyName::CtrlEnd);
    for (const KeySequence& s : extraKeySequences()) bind(s.sequence, s.key);
    // The keypad types its characters, whatever the terminfo entry calls
    // these sequences (ka1 and the like stand for cursor movements there).
    for (const KeypadSequence& s : keypadSequences()) {
        define_key(s.sequence, 0);
        if (define_key(s.sequence, nextOwnKey) == OK) {
            ownKeys[nextOwnKey++] = Key::character(static_cast<std::uint8_t>(s.character));
        }
    }
}

std::array<GlyphBytes, 256> TerminalHost::Impl::glyphTable(bool utf8) const {
    std::array<GlyphBytes, 256> glyphs{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t u = cp437ToUnicode(byte);
        GlyphBytes& g = glyphs[static_cast<std::size_t>(b)];
        auto set = [&g](std::string_view bytes) {
            g.length = static_cast<std::uint8_t>(std::min(bytes.size(), g.bytes.size()));
            std::memcpy(g.bytes.data(), bytes.data(), g.length);
        };
        if (u < 0x80 && u >= 0x20) {
            const char c = static_cast<char>(u);
            set({&c, 1});
            continue;
        }
        if (utf8 && wcwidth(static_cast<wchar_t>(u)) == 1) {
            std::string bytes;
            appendUtf8(bytes, u);
            set(bytes);
            continue;
        }
        if (!utf8) {
            // The locale's own character set may hold it (an accented letter
            // in Latin-1, say).
            char buffer[MB_LEN_MAX];
            std::mbstate_t state{};
            const std::size_t n = wcrtomb(buffer, static_cast<wchar_t>(u), &state);
            if (n != static_cast<std::size_t>(-1) && n <= g.bytes.size() && wcwidth(static_cast<wchar_t>(u)) == 1) {
                set({buffer, n});
                continue;
            }
        }
        if (const char letter = lineDrawingLetter(byte)) {
            // The terminal's line-drawing set; ncurses puts an ASCII stand-in
            // into the map where the terminal has none.
            const chtype acs = NCURSES_ACS(letter);
            const auto text = static_cast<char>(acs & A_CHARTEXT);
            if (text >= 0x20 && text < 0x7F) {
                set({&text, 1});
                g.lineDrawing = (acs & A_ALTCHARSET) != 0;
                continue;
            }
        }
        const char stand = asciiApproximation(byte);
        set({&stand, 1});
    }
    return glyphs;
}

TerminalStrings TerminalHost::Impl::terminalStrings() const {
    TerminalStrings t;
    auto get = [](const char* name) { return withoutPadding(capability(name)); };
    t.cup = get("cup");
    t.home = get("home");
    t.clear = get("clear");
    t.el = get("el");
    t.ech = get("ech");
    t.rep = get("rep");
    t.cuf = get("cuf");
    t.cuf1 = get("cuf1");
    t.cub1 = get("cub1");
    t.hpa = get("hpa");
    t.cr = get("cr");
    t.sgr0 = get("sgr0");
    t.bold = get("bold");
    t.blink = get("blink");
    t.rev = get("rev");
    t.smul = get("smul");
    t.setaf = get("setaf");
    t.setab = get("setab");
    t.smacs = get("smacs");
    t.rmacs = get("rmacs");
    t.civis = get("civis");
    t.cnorm = get("cnorm");
    t.bce = tigetflag("bce") > 0;
    t.xenl = tigetflag("xenl") > 0;
    t.cursorShapes = cursorShapes;
    t.traits = traits;
    return t;
}

// Everything gathered for the terminal goes out in one write.
void TerminalHost::Impl::flush() {
    std::size_t done = 0;
    while (done < pending.size()) {
        const ssize_t n = write(outFd, pending.data() + done, pending.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // a terminal that is gone: its input ends the program
        }
    }
    pending.clear();
}

void TerminalHost::Impl::showNotice() {
    const int lines = getmaxy(stdscr);
    const int columns = getmaxx(stdscr);
    if (tooSmall && lines == noticeLines && columns == noticeColumns) return;
    tooSmall = true;
    noticeLines = lines;
    noticeColumns = columns;
    const std::string need =
        "Please make the terminal at least " + std::to_string(kColumns) + " x " + std::to_string(kRows) + ".";
    const std::string now = "It is " + std::to_string(columns) + " x " + std::to_string(lines) + " now.";
    const auto width = static_cast<std::size_t>(std::max(columns, 0));
    renderer->renderNotice(std::string_view(need).substr(0, width), std::string_view(now).substr(0, width), pending);
    flush();
}

Key TerminalHost::Impl::keyFromCode(int code) const {
    if (code >= KEY_F(1) && code <= KEY_F(12)) {
        return Key::named(static_cast<KeyName>(static_cast<int>(KeyName::F1) + (code - KEY_F(1))));
    }
    switch (code) {
    case KEY_LEFT: return Key::named(KeyName::Left);
    case KEY_RIGHT: return Key::named(KeyName::Right);
    case KEY_UP: return Key::named(KeyName::Up);
    case KEY_DOWN: return Key::named(KeyName::Down);
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND: return Key::named(KeyName::Home);
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT: return Key::named(KeyName::End);
    case KEY_PPAGE:
    case KEY_A3: return Key::named(KeyName::PageUp);
    case KEY_NPAGE:
    case KEY_C3: return Key::named(KeyName::PageDown);
    case KEY_IC: return Key::named(KeyName::Ins);
    case KEY_DC: return Key::named(KeyName::Del);
    case KEY_BACKSPACE: return Key::named(KeyName::Backspace);
    case KEY_ENTER: return Key::named(KeyName::Enter);
    default: break;
    }
    if (auto it = ownKeys.find(code); it != ownKeys.end()) return it->second;
    return Key::named(KeyName::Other);
}

// An Esc in which ncurses found the start of no known sequence: alone within
// the escape delay it is the Esc key; followed by a key, it is Alt with that
// key, as most terminals send Alt+key. An unknown control sequence is taken
// whole, as one key that the program does not know.
Key TerminalHost::Impl::keyAfterEsc() {
    using Kind = Input::Kind;
    const int delay = std::max(get_escdelay(), 1);
    const Input next = inputWithinMs(delay);
    if (next.kind == Kind::None) return Key::named(KeyName::Esc);
    if (next.kind == Kind::KeyCode) {
        if (next.keyCode == KEY_RESIZE) {
            ungetch(KEY_RESIZE);
            return Key::named(KeyName::Esc);
        }
        return Key::named(KeyName::Other);  // Alt with a key that has no character
    }
    const char32_t c = next.character;
    if (c == '[' || c == 'O') {
        Input more = inputWithinMs(delay);
        if (more.kind == Kind::None) return Key::alt(static_cast<std::uint8_t>(c));
        // CSI: parameter and intermediate bytes up to the final one; SS3: one byte.
        while (c == '[' && more.kind == Kind::Character && more.character >= 0x20 && more.character <= 0x3F) {
            more = inputWithinMs(delay);
        }
        if (more.kind == Kind::KeyCode) ungetch(more.keyCode);
        return Key::named(KeyName::Other);
    }
    const Key base = keyFromCharacter(c);
    if (base.isChar()) return Key::alt(base.ch);
    // Enter, Tab, Backspace, Esc: their control codes.
    return Key::alt(static_cast<std::uint8_t>(c < 0x80 ? c : 0));
}

TerminalHost::Impl::Input TerminalHost::Impl::inputWithinMs(int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (!typedCharacters.empty()) {
            Input input{Input::Kind::Character, typedCharacters.front(), 0};
            typedCharacters.erase(0, 1);
            return input;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wtimeout(stdscr, static_cast<int>(std::max<long long>(left, 0)));
        untouchwin(stdscr);
        const int code = wgetch(stdscr);
        wtimeout(stdscr, -1);
        if (code == ERR) return {};
        if (code > 0xFF) return {Input::Kind::KeyCode, 0, code};
        textDecoder.feed(static_cast<unsigned char>(code), typedCharacters);
    }
}

// True when a key (or the end of input) is there, or comes within
// `milliseconds`; false when none does, or a signal came first.
bool TerminalHost::Impl::inputWithin(int milliseconds) const {
    // Bytes ncurses has read ahead are not seen by poll.
    wtimeout(stdscr, 0);
    untouchwin(stdscr);
    const int code = wgetch(stdscr);
    wtimeout(stdscr, -1);
    if (code != ERR) {
        ungetch(code);
        return true;
    }
    pollfd wanted{fileno(input), POLLIN, 0};
    return poll(&wanted, 1, milliseconds) > 0;
}

// True when the terminal's size is no longer the one ncurses knows; ncurses
// then takes the new size.
bool TerminalHost::Impl::sizeChanged() const {
    winsize size{};
    if (ioctl(outFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    if (size.ws_row == getmaxy(stdscr) && size.ws_col == getmaxx(stdscr)) return false;
    resize_term(size.ws_row, size.ws_col);
    return true;
}

// Puts the terminal back as the shell had it: cursor shape and visibility,
// the main screen and the line discipline.
void TerminalHost::Impl::leaveScreen() {
    renderer->release(pending);
    flush();
    endwin();
    // See restoreBytes: the main screen may bring back a hidden cursor.
    const std::string cnorm = withoutPadding(capability("cnorm"));
    if (!cnorm.empty() && write(outFd, cnorm.data(), cnorm.size()) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
}

// Only the job in the foreground of its controlling terminal is stopped by
// Ctrl+Z, as the terminal itself would do; elsewhere (a terminal of another
// session, say) the key is one the program does not know.
bool TerminalHost::Impl::canSuspend() const {
    const pid_t foreground = tcgetpgrp(fileno(input));
    return foreground > 0 && foreground == getpgrp();
}

// Ctrl+Z: the terminal back to the shell and the whole job stopped, as the
// terminal itself does outside raw mode. Returns once continued; the next
// present draws everything again.
void TerminalHost::Impl::suspend() {
    leaveScreen();
    struct sigaction stop {};
    struct sigaction previous {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &previous);
    sigset_t tstp;
    sigset_t mask;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp, &mask);
    kill(0, SIGTSTP);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGTSTP, &previous, nullptr);
    // Continued: ncurses takes the terminal back (its modes, the alternate
    // screen, the keypad), drawing nothing of its own, and the next render
    // starts from a cleared terminal.
    untouchwin(stdscr);
    doupdate();
    renderer->invalidate();
    noticeLines = -1;
}

TerminalHost::TerminalHost() : TerminalHost(Options{}) {}

TerminalHost::TerminalHost(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->makeSpeaker = std::move(options.makeSpeaker);
    impl_->start(options);
}

TerminalHost::~TerminalHost() {
    Impl& d = *impl_;
    // Silence first, while the terminal is put back.
    d.sound.reset();
    if (d.terminal != nullptr) {
        set_term(d.terminal);
        d.leaveScreen();
        if (d.armedSignals) disarmSignalRestore();
        delscreen(d.terminal);
    }
}

void TerminalHost::present(const Screen& screen) {
    Impl& d = *impl_;
    d.haveCurrent = true;
    d.current = screen;
    const int lines = getmaxy(stdscr);
    const int columns = getmaxx(stdscr);
    if (lines < kRows || columns < kColumns) {
        d.showNotice();
        return;
    }
    if (d.tooSmall) {
        d.tooSmall = false;
        d.renderer->invalidate();
    }
    d.renderer->render(screen, lines, columns, d.pending);
    d.flush();
}

void TerminalHost::repaintAll() { impl_->renderer->invalidate(); }

Key TerminalHost::nextKey() { return *readKey(-1); }

std::optional<Key> TerminalHost::keyWithin(int milliseconds) { return readKey(std::max(milliseconds, 0)); }

std::optional<Key> TerminalHost::readKey(int milliseconds) {
    Impl& d = *impl_;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    int interrupted = 0;
    for (;;) {
        if (!d.typedCharacters.empty()) {
            const char32_t c = d.typedCharacters.front();
            d.typedCharacters.erase(0, 1);
            if (c == kCtrlZ && d.canSuspend()) {
                d.suspend();
                if (d.haveCurrent) present(d.current);
                continue;
            }
            const Key key = c == kEsc ? d.keyAfterEsc() : keyFromCharacter(c);
            // While the notice hides the screen, typing goes nowhere; Ctrl+C
            // still ends the program.
            if (d.tooSmall && key.name != KeyName::Break) continue;
            return key;
        }
        int wait = -1;
        if (milliseconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = static_cast<int>(std::max<long long>(left, 0));
        } else if (!d.inputWithin(kResizeCheckMilliseconds)) {
            // ncurses learns of a resize from SIGWINCH, and one that comes
            // just before its read starts would wait for the next key (a
            // terminal that honours the resize request answers that fast):
            // so the size is also looked at while no key comes.
            if (d.sizeChanged()) {
                repaintAll();
                d.noticeLines = -1;
                if (d.haveCurrent) present(d.current);
            }
            continue;
        }
        wtimeout(stdscr, wait);
        errno = 0;
        // ncurses would draw its own copy of the screen (an empty one) before
        // reading if it thought that copy had changed.
        untouchwin(stdscr);
        const int code = wgetch(stdscr);
        wtimeout(stdscr, -1);
        if (code == ERR) {
            if (milliseconds >= 0 && errno != EINTR) return std::nullopt;
            // Blocking input fails only when the terminal is gone or at end
            // of file; an interrupted read is tried again, but not forever.
            if (errno == EINTR && ++interrupted < 1000) continue;
            throw InputClosed();
        }
        interrupted = 0;
        if (code == KEY_RESIZE) {
            if (d.haveCurrent) {
                repaintAll();
                d.noticeLines = -1;
                present(d.current);
            }
            continue;
        }
        if (code > 0xFF) {
            const Key key = d.keyFromCode(code);
            if (d.tooSmall && key.name != KeyName::Break) continue;
            return key;
        }
        // A byte of typed text: characters come out once complete.
        d.textDecoder.feed(static_cast<unsigned char>(code), d.typedCharacters);
    }
}

void TerminalHost::discardTypeAhead() { flushinp(); }

bool TerminalHost::monochrome() { return impl_->monochrome; }

void TerminalHost::bell() {
    if (impl_->hasBell) {
        beep();
    } else {
        flash();
    }
}

Speaker& TerminalHost::speaker() {
    Impl& d = *impl_;
    if (!d.sound) d.sound = std::make_unique<SpeakerOnDemand>(d.makeSpeaker);
    return *d.sound;
}

std::string TerminalHost::soundProblem() { return impl_->sound ? impl_->sound->problem() : std::string(); }

void TerminalHost::printerWrite(std::string_view bytes) { impl_->printer.write(bytes); }

double TerminalHost::secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(now.tv_nsec) / 1e9;
}

void TerminalHost::pause(int milliseconds) {
    if (milliseconds <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace zeph
