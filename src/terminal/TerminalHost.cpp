#include "terminal/TerminalHost.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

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

// The loaded terminal type's strings for the renderer.
TerminalStrings terminalStrings(const char* type, const TerminalTraits& traits) {
    TerminalStrings t;
    auto get = [](Capability which) {
        const std::string_view s = capability(which);
        return s.find("$<") == std::string_view::npos ? std::string(s) : withoutPadding(s);
    };
    t.cup = get(Capability::cup);
    t.home = get(Capability::home);
    t.clear = get(Capability::clear);
    t.el = get(Capability::el);
    t.ech = get(Capability::ech);
    t.rep = get(Capability::rep);
    t.cuf = get(Capability::cuf);
    t.cuf1 = get(Capability::cuf1);
    t.cub1 = get(Capability::cub1);
    t.hpa = get(Capability::hpa);
    t.cr = get(Capability::cr);
    t.sgr0 = get(Capability::sgr0);
    t.bold = get(Capability::bold);
    t.blink = get(Capability::blink);
    t.rev = get(Capability::rev);
    t.smul = get(Capability::smul);
    t.setaf = get(Capability::setaf);
    t.setab = get(Capability::setab);
    t.smacs = get(Capability::smacs);
    t.rmacs = get(Capability::rmacs);
    t.civis = get(Capability::civis);
    t.cnorm = get(Capability::cnorm);
    t.smcup = get(Capability::smcup);
    t.rmcup = get(Capability::rmcup);
    t.smkx = get(Capability::smkx);
    t.rmkx = get(Capability::rmkx);
    t.enacs = get(Capability::enacs);
    t.csr = get(Capability::csr);
    t.ind = get(Capability::ind);
    t.bel = get(Capability::bel);
    t.flash = get(Capability::flash);
    t.bce = hasFlag(Flag::bce);
    t.xenl = hasFlag(Flag::xenl);
    // The cursor shape control (DECSCUSR): from terminfo, or on the terminal
    // families known to take it.
    t.cursorShapes = startsWith(type, "xterm") || startsWith(type, "tmux") || startsWith(type, "screen") ||
                     startsWith(type, "rxvt-unicode") || startsWith(type, "vte") || startsWith(type, "foot") ||
                     startsWith(type, "alacritty") || startsWith(type, "kitty") || !capability(Capability::Ss).empty();
    t.traits = traits;
    return t;
}

// The character set the locale the environment names is in, asked of the C
// library (which loads the locale for it). Only for a name the program
// cannot tell by itself; UTF-8 and ASCII are then read by the program too.
Charset charsetOfLocale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (namesUtf8(codeset)) return Charset::Utf8;
    if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0) return Charset::Ascii;
    return Charset::Locale;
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
    // for one, are read and written the same way in every locale). Where
    // the environment names UTF-8 or the C locale, nothing is loaded.
    Charset charset = charsetFromEnvironment(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    if (charset == Charset::Locale) charset = charsetOfLocale();

    inFd = fileno(options.input != nullptr ? options.input : stdin);
    outFd = fileno(options.output != nullptr ? options.output : stdout);
    // Refused before anything reaches the terminal.
    if (isatty(inFd) == 0 || isatty(outFd) == 0) {
        throw std::runtime_error("needs a terminal on standard input and output");
    }
    const char* type = options.terminalType != nullptr ? options.terminalType : std::getenv("TERM");
    loadTerminalType(type, outFd);

    const char* noColor = std::getenv("NO_COLOR");
    const int colours = number(Number::colors);
    TerminalTraits traits;
    monochrome = (noColor != nullptr && noColor[0] != '\0') || colours < 8 || capability(Capability::setaf).empty() ||
                 capability(Capability::setab).empty();
    traits.colours = monochrome ? 0 : colours;
    traits.monochrome = monochrome;
    traits.canBlink = !capability(Capability::blink).empty();

    // The line-drawing set is usable only with a way into it.
    const std::string_view acsc =
        capability(Capability::smacs).empty() ? std::string_view() : capability(Capability::acsc);
    renderer.emplace(terminalStrings(type, traits), glyphTable(charset, acsc));
    input.emplace(inFd, terminalKeyTable(capability), charset, TerminalInput::escapeDelayFromEnvironment());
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
        lines = std::max(number(Number::lineCount), 0);
        columns = std::max(number(Number::columnCount), 0);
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

// Not value-initialised: the members have their own initialisers, and
// clearing the renderer's storage first would cost more than the rest of
// the host's start.
TerminalHost::TerminalHost(Options options) : impl_(std::make_unique_for_overwrite<Impl>()) {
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
