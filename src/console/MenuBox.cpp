/*
 * Builds a menu box as UTF-8 lines and prints it with its choices on a cleared screen.
 * menuBoxLines works out the widths so that the upper and lower cells share the same outer sides;
 * drawMenuBox converts the lines to code page 437, prints them, then writes the choices over the
 * blank cells.
 */
#include "console/MenuBox.h"

#include "host/Cp437.h"

namespace zeph {

namespace {

constexpr int kLeftWidth = 13;
constexpr int kDigitWidth = 3;

std::string repeated(std::string_view utf8, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += utf8;
    return text;
}

}  // namespace

std::vector<std::string> menuBoxLines(const MenuFrame& frame, int choiceCount) {
    const int titleWidth = static_cast<int>(frame.title.size()) + 2;
    // Between the outer sides.
    const int inner = kLeftWidth + 1 + titleWidth + 1 + frame.rightWidth;
    // With a 10-character title and rightWidth 13, inner is 13 + 1 + 12 + 1 + 13 = 40 and this is
    // 36.
    const int textWidth = inner - kDigitWidth - 1;
    std::vector<std::string> lines;
    lines.push_back("┌" + repeated("─", kLeftWidth) + "┬" + repeated("─", titleWidth) + "┬" +
                    repeated("─", frame.rightWidth) + "┐");
    lines.push_back("│" + repeated(" ", kLeftWidth) + "│ " + std::string(frame.title) + " │" +
                    repeated(" ", frame.rightWidth) + "│");
    lines.push_back("├" + repeated("─", kDigitWidth) + "┬" + repeated("─", kLeftWidth - kDigitWidth - 1) + "┴" +
                    repeated("─", titleWidth) + "┴" + repeated("─", frame.rightWidth) + "┤");
    for (int i = 0; i <= choiceCount; ++i) {
        lines.push_back("│" + repeated(" ", kDigitWidth) + "│" + repeated(" ", textWidth) + "│");
    }
    lines.push_back("└" + repeated("─", kDigitWidth) + "┴" + repeated("─", textWidth) + "┘");
    return lines;
}

void drawMenuBox(Console& console, const MenuFrame& frame,
                 std::span<const std::pair<std::string_view, std::string_view>> choices) {
    console.clearScreen();
    int row = 8;
    for (const std::string& line : menuBoxLines(frame, static_cast<int>(choices.size()))) {
        console.locate(row++, 20);
        console.printLine(utf8ToCp437(line));
    }
    // Rows 8 to 10 hold the top, title and divider, and row 11 stays blank above the first choice.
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
