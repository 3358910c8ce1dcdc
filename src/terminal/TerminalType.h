// Whether the terminal type can show the game: known to terminfo, and able to
// place the cursor anywhere.
#pragma once

namespace zeph {

// How to fix a terminal type the game refuses.
inline constexpr const char* kTerminalTypeHint = "set TERM, for example TERM=xterm-256color";

// Throws std::runtime_error with a one-line reason and the hint when `type`
// (null: none set) is unknown or cannot position the cursor. Sends nothing to
// the terminal behind `fd`.
void checkTerminalType(const char* type, int fd);

}  // namespace zeph
