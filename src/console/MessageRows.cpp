/*
 * Draws and clears the bottom three rows by absolute position. PauseBox writes its prompt inside
 * the frame that MessageBox prints, so the box has to be drawn first.
 */
#include "console/MessageRows.h"

#include <string>

#include "host/Cp437.h"

namespace zeph {

void MessageBox(Console& console) {
    const std::string horizontal = utf8ToCp437("─");
    std::string line23 = utf8ToCp437("┌");
    std::string line24 = utf8ToCp437("│");
    std::string line25 = utf8ToCp437("└");
    // 63 cells and two sides make 65 columns, 10 to 74.
    for (int i = 0; i < 63; ++i) {
        line23 += horizontal;
        line24 += ' ';
        line25 += horizontal;
    }
    line23 += utf8ToCp437("┐");
    line24 += utf8ToCp437("│");
    line25 += utf8ToCp437("┘");
    console.locate(23, 10);
    console.printText(line23);
    console.locate(24, 10);
    console.printText(line24);
    console.locate(25, 10);
    console.printText(line25);
}

void PauseBox(Console& console) {
    MessageBox(console);
    console.locate(24, 28);
    console.printText("Press any key to continue");
    console.readKey();
    console.clearScreen();
}

void clearMessageRows(Console& console) {
    const std::string blanks(80, ' ');
    console.locate(23, 1);
    console.printLine(blanks);
    console.printLine(blanks);
    // No line end here: on the bottom row it would scroll the print region.
    console.printText(blanks);
}

}  // namespace zeph
