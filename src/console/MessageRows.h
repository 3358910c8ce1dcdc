// The message rows 23 to 25 and the box drawn on them, shared by the menus,
// the game and the error trap.
#pragma once

#include "console/Console.h"

namespace zeph {

// The three-line box across columns 10 to 74 of rows 23 to 25; the cursor is
// left behind its bottom line.
void MessageBox(Console& console);
// The box with "Press any key to continue", one key, then a cleared screen.
void PauseBox(Console& console);
// Blanks rows 23 to 25 from row 23, column 1 (while the print region is still
// rows 1 to 24 this scrolls it by one row, as every line end there does).
void clearMessageRows(Console& console);

}  // namespace zeph
