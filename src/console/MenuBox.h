// The boxed menus (the main menu and those of the word-file activities): a
// cleared screen, box lines at column 20 from row 8, the choices' digits at
// column 22 and their texts at column 28 from row 12, each with a line end.
#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "console/Console.h"

namespace zeph {

// `boxLines` and `choices` are UTF-8; the first choice goes on row 12.
void drawMenuBox(Console& console, std::span<const std::string_view> boxLines,
                 std::span<const std::pair<std::string_view, std::string_view>> choices);

}  // namespace zeph
