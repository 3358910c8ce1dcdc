// Putting the terminal back: the terminfo strings that do it, and their
// writing from a signal handler when a signal ends the process.
#pragma once

#include <termios.h>

#include <string>

namespace zeph {

// A terminfo string of the current terminal, or empty when it lacks it.
std::string capability(const char* name);

// The string without terminfo padding ("$<5>"), for writing it directly.
std::string withoutPadding(const std::string& s);

// What puts the terminal back: attributes off, the cursor's shape (when the
// terminal takes shapes) and visibility, keypad mode off, the main screen.
std::string restoreBytes(bool cursorShapes);

// From now on a signal that ends the process first writes `bytes` to `fd`
// and sets the terminal `modes` (when not null). A signal handler can only
// write(2) and tcsetattr(3) and cannot be told which host it belongs to, so
// this is the one piece of process-wide state; only one host in a process
// arms it. False (and nothing armed) when another host has already.
bool armSignalRestore(int fd, const termios* modes, const std::string& bytes);

// The signals' previous handling comes back.
void disarmSignalRestore();

}  // namespace zeph
