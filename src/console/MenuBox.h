// The boxed menus (the main menu and those of the word-file activities): a
// cleared screen, box lines at column 20 from row 8, the choices' digits at
// column 22 and their texts at column 28 from row 12, each with a line end.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/Console.h"

namespace zeph {

// The shape of a menu's box: on its top rows the title in a cell between a
// blank cell of 13 columns and one of `rightWidth`; below, the digit column
// (3 wide) and the text column, one row more than there are choices.
struct MenuFrame {
    std::string_view title;
    int rightWidth = 13;
};

// The box's lines as they show, in UTF-8, top to bottom.
std::vector<std::string> menuBoxLines(const MenuFrame& frame, int choiceCount);

// `choices` are digit and text; the first choice goes on row 12.
void drawMenuBox(Console& console, const MenuFrame& frame,
                 std::span<const std::pair<std::string_view, std::string_view>> choices);

}  // namespace zeph
