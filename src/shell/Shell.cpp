// A stand-in for the program shell while it is being written: a small
// console exerciser that shows a title, box lines and the code page 437
// control pictures, then asks for a choice and echoes a line of text until
// the choice is 6.
#include "shell/Shell.h"

#include <string>

#include "host/Cp437.h"
#include "shell/Program.h"

namespace zeph {

int runProgram(Host& host) {
    Program program(host);
    Console& console = program.console;
    try {
        console.setScreenWidth(80);
        console.setColors(15, host.monochrome() ? 0 : 1);
        console.keyLabelsOff();
        console.clearScreen();
        console.printLine("Zephorandum console check");
        console.printLine(utf8ToCp437("┌──────┬──────┐"));
        console.printLine(utf8ToCp437("│ keys │ text │"));
        console.printLine(utf8ToCp437("└──────┴──────┘"));
        std::string pictures;
        for (int b = 1; b < 32; ++b) pictures += static_cast<char>(b);
        pictures += '\x7F';
        console.printLine(pictures);
        for (;;) {
            if (console.inputNumber("Choice? ") == 6) break;
            std::string text = console.inputLine("Text? ");
            console.printLine("[" + text + "]");
        }
        console.setColors(7, 0);
        console.clearScreen();
    } catch (const InputClosed&) {
    } catch (const BreakRequested&) {
    }
    return 0;
}

}  // namespace zeph
