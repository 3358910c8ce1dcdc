#include "terminal/TerminalRestore.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace zeph {
namespace {

struct SignalState {
    char bytes[512];
    std::size_t length = 0;
    int fd = -1;
    termios modes{};
    bool haveModes = false;
    volatile std::sig_atomic_t armed = 0;
    volatile std::sig_atomic_t writeBytes = 1;
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t continued = 0;
    volatile std::sig_atomic_t stop = 0;
    sigset_t blocked{};   // the caught signals
    sigset_t waitMask{};  // the thread's mask without them
    sigset_t oldMask{};
};
SignalState state;

// Forgets the signals caught so far, one store each: a chained store to
// volatile objects is deprecated.
void forgetCaughtSignals() {
    state.resized = 0;
    state.continued = 0;
    state.stop = 0;
}

// Every signal whose default action ends the process (SIGKILL aside, which
// cannot be caught).
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT,    SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,
                                  SIGILL,  SIGUSR1, SIGUSR2, SIGPIPE,   SIGALRM, SIGXFSZ, SIGVTALRM, SIGPROF,
                                  SIGXCPU, SIGSYS,  SIGTRAP, SIGSTKFLT, SIGIO,   SIGPWR};
constexpr int kCaughtSignals[] = {SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

struct sigaction previousActions[NSIG];
bool installed[NSIG];

extern "C" void restoreTerminalAndEnd(int sig) {
    if (state.armed) {
        state.armed = 0;
        if (state.writeBytes) {
            std::size_t done = 0;
            while (done < state.length) {
                const ssize_t n = write(state.fd, state.bytes + done, state.length - done);
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    break;
                }
            }
        }
        if (state.haveModes) tcsetattr(state.fd, TCSANOW, &state.modes);
    }
    // The handler was installed with SA_RESETHAND and SA_NODEFER: the signal
    // now takes its default action, ending the process by that signal.
    raise(sig);
}

extern "C" void noteSignal(int sig) {
    if (sig == SIGWINCH) {
        state.resized = 1;
    } else if (sig == SIGCONT) {
        state.continued = 1;
    } else {
        state.stop = sig;
    }
}

// Installs `action` for `sig`, getting the old one in the same call. A
// signal ignored by whoever started us (nohup, say) stays ignored.
void install(int sig, const struct sigaction& action) {
    if (sigaction(sig, &action, &previousActions[sig]) != 0) return;
    installed[sig] = true;
    if (previousActions[sig].sa_handler == SIG_IGN && sig != SIGCONT) {
        sigaction(sig, &previousActions[sig], nullptr);
        installed[sig] = false;
    }
}

}  // namespace

bool armSignals(int fd, const termios* modes, const std::string& bytes) {
    if (state.armed) return false;  // another host already owns the terminal's restoration
    state.length = std::min(bytes.size(), sizeof state.bytes);
    std::memcpy(state.bytes, bytes.data(), state.length);
    state.fd = fd;
    state.haveModes = modes != nullptr;
    if (modes != nullptr) state.modes = *modes;
    state.writeBytes = 1;
    forgetCaughtSignals();
    state.armed = 1;

    struct sigaction ending {};
    ending.sa_handler = restoreTerminalAndEnd;
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : kEndingSignals) install(sig, ending);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, ending);

    sigemptyset(&state.blocked);
    for (int sig : kCaughtSignals) sigaddset(&state.blocked, sig);
    pthread_sigmask(SIG_BLOCK, &state.blocked, &state.oldMask);
    state.waitMask = state.oldMask;
    for (int sig : kCaughtSignals) sigdelset(&state.waitMask, sig);
    struct sigaction caught {};
    caught.sa_handler = noteSignal;
    caught.sa_mask = state.blocked;
    caught.sa_flags = SA_RESTART;
    for (int sig : kCaughtSignals) install(sig, caught);
    return true;
}

void setRestoreOnSignal(bool on) { state.writeBytes = on ? 1 : 0; }

const sigset_t* waitSignalMask() { return state.armed ? &state.waitMask : nullptr; }

CaughtSignals takeCaughtSignals() {
    CaughtSignals caught;
    if (!state.armed) return caught;
    caught.resized = state.resized != 0;
    caught.continued = state.continued != 0;
    caught.stop = state.stop;
    forgetCaughtSignals();
    return caught;
}

void stopWith(int signal) {
    struct sigaction stop {};
    struct sigaction previous {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(signal, &stop, &previous);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigset_t mask;
    kill(0, signal);
    // Pending while blocked: unblocking it stops the process here.
    pthread_sigmask(SIG_UNBLOCK, &only, &mask);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(signal, &previous, nullptr);
    // The continue that woke the process is this stop's own: the caller
    // takes the terminal back itself.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec now{};
    while (sigtimedwait(&cont, nullptr, &now) == SIGCONT) {
    }
    state.continued = 0;
}

void disarmSignals() {
    if (!state.armed) return;
    state.armed = 0;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (installed[sig]) sigaction(sig, &previousActions[sig], nullptr);
        installed[sig] = false;
    }
    pthread_sigmask(SIG_SETMASK, &state.oldMask, nullptr);
}

}  // namespace zeph
