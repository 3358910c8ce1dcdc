#include "terminal/TerminalHost.h"

#include <langinfo.h>
#include <sys/ioctl.h>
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

#include "host/Cp437.h"
#include "terminal/PrinterPort.h"
#include "terminal/QueueSpeaker.h"
#include "terminal/TerminalInput.h"
#include "terminal/TerminalMapping.h"
#include "terminal/TerminalRenderer.h"
#include "terminal/TerminalRestore.h"
#include "terminal/TerminalType.h"

namespace zeph {
namespace {

using Clock = TerminalInput::Clock;

bool startsWith(const char* s, const char* prefix) {
    return s != nullptr && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// The sound queue as the program holds it from the start: the real queue
// (its player thread, the sound device) is made by the first entry, so
// nothing of it costs time before the first tone. Until then the speaker is
// silent and idle.
class SpeakerOnDemand : public Speaker {
public:
    explicit SpeakerOnDemand(std::function<std::unique_ptr<Speaker>()> make) : make_(std::move(make)) {}

    void append(SoundEntry entry) override { queue().append(entry); }
    // Nothing queued before the queue exists: there is room.
    bool roomWithin(int milliseconds) override { return !queue_ || queue_->roomWithin(milliseconds); }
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

// What code page 437 byte goes out as on this terminal: its Unicode glyph
// in a UTF-8 locale, the locale's own character where it has one, else a
// letter of the terminal's line-drawing set or an ASCII look-alike.
std::array<GlyphBytes, 256> glyphTable(bool utf8) {
    // The line-drawing letters the terminal has (acsc pairs a VT100 letter
    // with the terminal's own), usable only with a way into the set.
    std::array<char, 128> lineDrawing{};
    const std::string acsc = capability("acsc");
    if (!capability("smacs").empty()) {
        for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
            const auto letter = static_cast<unsigned char>(acsc[i]);
            if (letter < 128) lineDrawing[letter] = acsc[i + 1];
        }
    }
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
            const char text = lineDrawing[static_cast<unsigned char>(letter)];
            if (text >= 0x20 && text < 0x7F) {
                set({&text, 1});
                g.lineDrawing = true;
                continue;
            }
        }
        const char stand = asciiApproximation(byte);
        set({&stand, 1});
    }
    return glyphs;
}

// The loaded terminal type's strings for the renderer.
TerminalStrings terminalStrings(const char* type, const TerminalTraits& traits) {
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
    t.smcup = get("smcup");
    t.rmcup = get("rmcup");
    t.smkx = get("smkx");
    t.rmkx = get("rmkx");
    t.enacs = get("enacs");
    t.csr = get("csr");
    t.ind = get("ind");
    t.bel = get("bel");
    t.flash = get("flash");
    t.bce = hasFlag("bce");
    t.xenl = hasFlag("xenl");
    // The cursor shape control (DECSCUSR): from terminfo, or on the terminal
    // families known to take it.
    t.cursorShapes = !capability("Ss").empty() || startsWith(type, "xterm") || startsWith(type, "tmux") ||
                     startsWith(type, "screen") || startsWith(type, "rxvt-unicode") || startsWith(type, "vte") ||
                     startsWith(type, "foot") || startsWith(type, "alacritty") || startsWith(type, "kitty");
    t.traits = traits;
    return t;
}

}  // namespace

struct TerminalHost::Impl {
    int inFd = -1;
    int outFd = -1;
    bool armedSignals = false;
    std::function<std::unique_ptr<Speaker>()> makeSpeaker;
    std::unique_ptr<Speaker> sound;
    bool monochrome = false;

    std::optional<TerminalInput> input;
    std::optional<TerminalRenderer> renderer;
    std::string pending;  // bytes for the terminal, sent in one write

    // The terminal's size, and whether the game's screen is on it (false
    // while it is too small and the notice shows, or while the terminal is
    // given back during a suspension).
    int lines = 0;
    int columns = 0;
    bool tooSmall = false;
    int noticeLines = -1;
    int noticeColumns = -1;
    bool left = false;
    // A screen presented while keys were waiting, not yet sent.
    std::optional<Screen> deferredScreen;

    // Named when the host starts; opened by the first printed byte.
    PrinterPort printer{PrinterPort::pathFromEnvironment()};

    void start(const Options& options);
    void flush();
    void measure();
    void show();
    void showNotice();
    void takeOver();
    void giveBack();
    bool foreground() const;
    void suspend(int signal);
    void handleSignals();
    void sendDeferred();
    std::optional<Key> readKey(Clock::time_point deadline);
};

void TerminalHost::Impl::start(const Options& options) {
    // The character set is all the program takes from the locale (numbers,
    // for one, are read and written the same way in every locale); loading
    // the other categories would only cost time.
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    inFd = fileno(options.input != nullptr ? options.input : stdin);
    outFd = fileno(options.output != nullptr ? options.output : stdout);
    // Refused before anything reaches the terminal.
    if (isatty(inFd) == 0 || isatty(outFd) == 0) {
        throw std::runtime_error("needs a terminal on standard input and output");
    }
    const char* type = options.terminalType != nullptr ? options.terminalType : std::getenv("TERM");
    loadTerminalType(type, outFd);

    const char* noColor = std::getenv("NO_COLOR");
    const int colours = number("colors");
    TerminalTraits traits;
    monochrome = (noColor != nullptr && noColor[0] != '\0') || colours < 8 || capability("setaf").empty() ||
                 capability("setab").empty();
    traits.colours = monochrome ? 0 : colours;
    traits.monochrome = monochrome;
    traits.canBlink = !capability("blink").empty();

    renderer.emplace(terminalStrings(type, traits), glyphTable(utf8));
    input.emplace(inFd, terminalKeyTable(capability), TerminalInput::escapeDelayFromEnvironment());
    input->saveModes();
    if (options.restoreOnSignals) armedSignals = armSignals(outFd, input->savedModes(), renderer->leavingBytes());
    measure();
    takeOver();
    // Too small: ask the terminal once to make itself 80x25 (many honour the
    // window manipulation sequence); the size notice shows if it does not.
    if (lines < kRows || columns < kColumns) {
        char request[32];
        const int n = std::snprintf(request, sizeof request, "\033[8;%d;%dt", kRows, kColumns);
        pending.append(request, static_cast<std::size_t>(n));
    }
    flush();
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

void TerminalHost::Impl::measure() {
    winsize size{};
    if (ioctl(outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        lines = size.ws_row;
        columns = size.ws_col;
    } else {
        lines = std::max(number("lines"), 0);
        columns = std::max(number("cols"), 0);
    }
}

void TerminalHost::Impl::takeOver() {
    input->makeRaw();
    renderer->enter(pending);
    left = false;
    if (armedSignals) setRestoreOnSignal(true);
}

// Puts the terminal back as the shell had it: cursor shape and visibility,
// the keypad, the main screen and the line discipline.
void TerminalHost::Impl::giveBack() {
    renderer->leave(pending);
    flush();
    input->restoreModes();
    left = true;
    if (armedSignals) setRestoreOnSignal(false);
}

// Whether the process may use the terminal: its job is the terminal's
// foreground job (writing from the background stops it again).
bool TerminalHost::Impl::foreground() const {
    const pid_t group = tcgetpgrp(inFd);
    return group > 0 && group == getpgrp();
}

// The last screen, or the notice where it does not fit.
void TerminalHost::Impl::show() {
    if (left) return;
    if (lines < kRows || columns < kColumns) {
        showNotice();
        return;
    }
    if (tooSmall) {
        tooSmall = false;
        renderer->invalidate();
    }
    noticeLines = -1;
    if (!renderer->redraw(lines, columns, pending)) renderer->invalidate();
    flush();
}

void TerminalHost::Impl::showNotice() {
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

// The terminal back to the shell and the whole job stopped by `signal`, as
// the terminal itself stops it (Ctrl+Z outside raw mode, a read from the
// background), so the shell sees the job stopped. Returns once continued,
// the screen drawn again if the job is then in the foreground (from the
// background it stops again at its next read, below).
void TerminalHost::Impl::suspend(int signal) {
    sendDeferred();
    if (!left && foreground()) giveBack();
    left = true;
    stopWith(signal);
    if (foreground()) {
        takeOver();
        measure();
        show();
    }
}

void TerminalHost::Impl::handleSignals() {
    const CaughtSignals caught = takeCaughtSignals();
    if (caught.stop != 0) {
        suspend(caught.stop);
        return;
    }
    if (caught.continued && foreground()) {
        // Continued after a stop the host did not see coming (SIGSTOP),
        // during which the shell may have drawn on the terminal and set its
        // modes, or after one that left the screen: taken over and drawn
        // again either way.
        if (left) {
            takeOver();
        } else {
            input->makeRaw();
            renderer->invalidate();
        }
        measure();
        show();
        return;
    }
    if (caught.resized && !left) {
        const int oldLines = lines;
        const int oldColumns = columns;
        measure();
        if (lines != oldLines || columns != oldColumns) {
            renderer->invalidate();
            sendDeferred();
            show();
        }
    }
}

void TerminalHost::Impl::sendDeferred() {
    if (!deferredScreen) return;
    const Screen screen = std::move(*deferredScreen);
    deferredScreen.reset();
    if (left || lines < kRows || columns < kColumns) {
        // Kept for the redraw that follows the resize or the return.
        renderer->remember(screen);
        if (!left) showNotice();
        return;
    }
    renderer->render(screen, lines, columns, pending);
    flush();
}

std::optional<Key> TerminalHost::Impl::readKey(Clock::time_point deadline) {
    for (;;) {
        // A screen held back while keys were waiting goes out once none is.
        if (deferredScreen && !input->keyWaiting()) sendDeferred();
        if (left) {
            // Continued in the background: wait to be brought to the
            // foreground, as a read of the terminal there would.
            if (!foreground()) {
                suspend(SIGTTIN);
                continue;
            }
            takeOver();
            measure();
            show();
        }
        const TerminalInput::Event event = input->next(deadline);
        using Kind = TerminalInput::Event::Kind;
        switch (event.kind) {
        case Kind::Timeout: return std::nullopt;
        case Kind::Closed: throw InputClosed();
        case Kind::Signal: handleSignals(); continue;
        case Kind::Suspend:
            // Only the job in the foreground of its controlling terminal is
            // stopped by Ctrl+Z; elsewhere (a terminal of another session,
            // say) the key is one the program does not know.
            if (foreground()) {
                suspend(SIGTSTP);
                continue;
            }
            break;
        case Kind::Key: break;
        }
        if (tooSmall) {
            // The notice hides the screen: typing goes nowhere, and Ctrl+C
            // ends the program at once, its closing screens not fitting.
            if (event.key.name == KeyName::Break) throw InputClosed();
            continue;
        }
        return event.key;
    }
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
    if (d.renderer && d.input) {
        d.deferredScreen.reset();
        if (!d.left) d.giveBack();
        if (d.armedSignals) disarmSignals();
    }
}

void TerminalHost::present(const Screen& screen) {
    Impl& d = *impl_;
    // With keys typed ahead, the program will go on at once: only the
    // screen it waits at in the end is shown.
    if (d.input->keyWaiting()) {
        d.deferredScreen = screen;
        return;
    }
    d.deferredScreen = screen;
    d.sendDeferred();
}

void TerminalHost::repaintAll() { impl_->renderer->invalidate(); }

Key TerminalHost::nextKey() { return *impl_->readKey(Clock::time_point::max()); }

std::optional<Key> TerminalHost::keyWithin(int milliseconds) {
    return impl_->readKey(Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0)));
}

void TerminalHost::discardTypeAhead() { impl_->input->discard(); }

bool TerminalHost::monochrome() { return impl_->monochrome; }

void TerminalHost::bell() {
    Impl& d = *impl_;
    if (d.left) return;
    d.sendDeferred();
    d.renderer->bell(d.pending);
    d.flush();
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
    Impl& d = *impl_;
    d.sendDeferred();
    if (milliseconds <= 0) return;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // The time passes in the same wait as for keys, so a resize or a stop
    // is seen at once.
    while (Clock::now() < deadline) {
        if (d.input->next(deadline, false).kind != TerminalInput::Event::Kind::Signal) break;
        d.handleSignals();
    }
}

}  // namespace zeph
