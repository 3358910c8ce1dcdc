// The process-wide side of the terminal: the signals. A signal that ends the
// process first puts the terminal back; resizes and job control are caught
// into flags that the waits for keys look at. A signal handler can only
// write(2) and tcsetattr(3) and cannot be told which host it belongs to, so
// this is the one piece of process-wide state; only one host in a process
// arms it.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>

namespace zeph {

// From now on a signal that ends the process first writes `bytes` to `fd`
// and sets the terminal `modes` (when not null); resizes and the job-control
// signals (SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT) are caught and blocked in this
// thread (and the threads it starts) except inside the waits that use
// waitSignalMask(). False (and nothing armed) when another host has already.
bool armSignals(int fd, const termios* modes, const std::string& bytes);

// Whether an ending signal writes the bytes: not while the screen is left.
void setRestoreOnSignal(bool on);

// The signal mask for ppoll: the caught signals unblocked. Null when nothing
// is armed.
const sigset_t* waitSignalMask();

struct CaughtSignals {
    bool resized = false;
    bool continued = false;
    int stop = 0;  // SIGTSTP, SIGTTIN or SIGTTOU when one asked the process to stop
};
// The signals caught since the last call.
CaughtSignals takeCaughtSignals();

// Stops the process group with `signal`'s default action, as if nobody
// caught it. Returns once continued.
void stopWith(int signal);

// The signals' previous handling and mask come back.
void disarmSignals();

}  // namespace zeph
