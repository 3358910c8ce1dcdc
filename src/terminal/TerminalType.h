// The terminal type's description from terminfo (libtinfo): loaded once for
// the whole program, refused when the game cannot draw on it, and read
// through these functions only, so no other file sees terminfo's header
// (it defines a macro for every capability name).
#pragma once

#include <string>

namespace zeph {

// How to fix a terminal type the game refuses.
inline constexpr const char* kTerminalTypeHint = "set TERM, for example TERM=xterm-256color";

// Loads the description of `type` (null: none set) for the terminal behind
// `fd`, extended capabilities included, and keeps it for the capability
// look-ups below. Throws std::runtime_error with a one-line reason and the
// hint when the type is unknown or cannot position the cursor. Sends nothing
// to the terminal.
void loadTerminalType(const char* type, int fd);

// A string capability of the loaded type, or empty when it lacks it.
std::string capability(const char* name);
// A boolean capability; false when it lacks it.
bool hasFlag(const char* name);
// A numeric capability; -1 when it lacks it.
int number(const char* name);

// The string without terminfo padding ("$<5>"), for writing it directly.
std::string withoutPadding(const std::string& s);

}  // namespace zeph
