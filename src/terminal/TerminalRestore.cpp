#include "terminal/TerminalRestore.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace zeph {
namespace {

struct SignalRestore {
    char bytes[512];
    std::size_t length = 0;
    int fd = -1;
    termios modes{};
    bool haveModes = false;
    volatile std::sig_atomic_t armed = 0;
};
SignalRestore signalRestore;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousActions[std::size(kEndingSignals)];

extern "C" void restoreTerminalAndEnd(int sig) {
    if (signalRestore.armed) {
        signalRestore.armed = 0;
        std::size_t done = 0;
        while (done < signalRestore.length) {
            ssize_t n = write(signalRestore.fd, signalRestore.bytes + done, signalRestore.length - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        if (signalRestore.haveModes) tcsetattr(signalRestore.fd, TCSANOW, &signalRestore.modes);
    }
    // The handler was installed with SA_RESETHAND and SA_NODEFER: the signal
    // now takes its default action, ending the process by that signal.
    raise(sig);
}

}  // namespace

std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

std::string withoutPadding(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            std::size_t close = s.find('>', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string restoreBytes(bool cursorShapes) {
    std::string bytes = capability("sgr0");
    if (cursorShapes) bytes += "\033[0 q";
    bytes += capability("cnorm");
    bytes += capability("rmkx");
    bytes += capability("rmcup");
    // Again on the main screen: terminals that keep the cursor mode per
    // screen bring back the one it had when the alternate screen came up.
    bytes += capability("cnorm");
    return withoutPadding(bytes);
}

bool armSignalRestore(int fd, const termios* modes, const std::string& bytes) {
    if (signalRestore.armed) return false;  // another host already owns the terminal's restoration
    signalRestore.length = std::min(bytes.size(), sizeof signalRestore.bytes);
    std::memcpy(signalRestore.bytes, bytes.data(), signalRestore.length);
    signalRestore.fd = fd;
    signalRestore.haveModes = modes != nullptr;
    if (modes != nullptr) signalRestore.modes = *modes;
    signalRestore.armed = 1;
    struct sigaction action {};
    action.sa_handler = restoreTerminalAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
        // A signal ignored by whoever started us (nohup, say) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        sigaction(kEndingSignals[i], &action, nullptr);
    }
    return true;
}

void disarmSignalRestore() {
    signalRestore.armed = 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        sigaction(kEndingSignals[i], &previousActions[i], nullptr);
}

}  // namespace zeph
