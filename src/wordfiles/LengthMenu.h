// The menu the word-file activities open with: one choice a word length.
#pragma once

#include <string_view>

#include "console/Console.h"
#include "console/MenuBox.h"

namespace zeph {

// Draws `frame` with the choices 3 to 6, `verb` and "n-LETTER WORDS" each
// ("ADD 3-LETTER WORDS"), then 7, "EXIT TO MAIN MENU", when `withExit`.
void drawLengthMenu(Console& console, const MenuFrame& frame, std::string_view verb, bool withExit);

}  // namespace zeph
