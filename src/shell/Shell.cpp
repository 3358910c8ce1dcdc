// A stand-in for the program shell while it is being written: a small
// console exerciser that shows a title, box lines and the code page 437
// control pictures, then asks for a choice until it is 6: choice 4 swaps the
// colours, choice 5 waits for one key with the cursor hidden, any other
// choice echoes a line of text.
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
            const int choice = console.inputNumber("Choice? ");
            if (choice == 6) break;
            if (choice == 4) {
                // The other colours, on a cleared screen.
                const bool blue = console.attribute() == 0x1F;
                console.setColors(blue ? 7 : 15, blue ? 0 : 1);
                console.clearScreen();
                console.printLine(blue ? "Grey on black" : "White on blue");
                continue;
            }
            if (choice == 5) {
                const std::string key = console.readKey();
                console.printLine("Key" + numberText(static_cast<unsigned char>(key[0])));
                continue;
            }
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
