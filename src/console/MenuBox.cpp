#include "console/MenuBox.h"

#include "host/Cp437.h"

namespace zeph {

void drawMenuBox(Console& console, std::span<const std::string_view> boxLines,
                 std::span<const std::pair<std::string_view, std::string_view>> choices) {
    console.clearScreen();
    int row = 8;
    for (std::string_view line : boxLines) {
        console.locate(row++, 20);
        console.printLine(utf8ToCp437(line));
    }
    row = 12;
    for (const auto& [digit, text] : choices) {
        console.locate(row, 22);
        console.printLine(digit);
        console.locate(row, 28);
        console.printLine(text);
        ++row;
    }
}

}  // namespace zeph
