#include "shell/Shell.h"

#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "console/MenuBox.h"
#include "console/MessageRows.h"
#include "console/TunePlayer.h"
#include "shell/Activities.h"
#include "shell/ErrorHandler.h"
#include "shell/Program.h"

namespace zeph {

namespace {

// A line of text that a screen places at its row and column.
struct PlacedLine {
    int row;
    int column;
    std::string_view text;
};

void printLines(Console& console, std::span<const PlacedLine> lines) {
    for (const PlacedLine& line : lines) {
        console.locate(line.row, line.column);
        console.printLine(line.text);
    }
}

// The ending for a keyboard that is gone for good: no last words, nobody to
// read them.
void endQuietly(Program& program) {
    try {
        if (program.closeOpenFiles) program.closeOpenFiles(program);
    } catch (const NumberedError&) {
        // Nothing left to report to.
    }
    program.host.speaker().stop();
}

void runTrapped(Program& program, const std::function<void()>& body) {
    try {
        armErrorTrap(program, handleError);
        body();
    } catch (const NumberedError& error) {
        trapError(program, error);
        // A retry wants a printer unit to run again; out here there is none.
        standardReport(program, error);
    } catch (const std::bad_alloc&) {
        NumberedError error(ErrorCode::OutOfMemory, locationOf({__FILE__, __LINE__}));
        trapError(program, error);
        standardReport(program, error);
    } catch (const BreakRequested&) {
        // "*Break*" stands at the cursor already.
        endWithKeyWait(program);
    }
}

// True when the word-file menus may run; otherwise says whose the files are
// and waits for a key.
bool wordFileMenuAllowed(Program& program) {
    if (program.wordFileMenusAllowed) return true;
    static constexpr PlacedLine kTheTeachers[] = {
        {10, 22, "The word files are the teacher's."},
        {12, 22, "Ask your teacher to add, unmark or erase"},
        {13, 22, "words; here you can play and read the"},
        {14, 22, "instructions."},
    };
    Console& console = program.console;
    printLines(console, kTheTeachers);
    PauseBox(console);
    return false;
}

// A word-file choice the program refuses only shows whose the files are, so
// the program stays at the menu.
Activity activityOf(const Program& program) {
    switch (program.menuChoice) {
    case 1: return Activity::Game;
    case 2:
    case 3:
    case 4: return program.wordFileMenusAllowed ? Activity::WordFiles : Activity::Menu;
    case 5: return Activity::Instructions;
    default: return Activity::Menu;
    }
}

}  // namespace

int runGuarded(Program& program, const std::function<void()>& body) {
    try {
        runTrapped(program, body);
    } catch (const ProgramEnded&) {
    } catch (const InputClosed&) {
        endQuietly(program);
    } catch (const BreakRequested&) {
        // Ctrl+C during the ending's own wait: it ends as it was ending.
        endQuietly(program);
    } catch (const NumberedError&) {
        // Raised by an ending itself (a file that failed to close): the run
        // is over all the same.
    }
    return program.errors.failed ? 1 : 0;
}

int runProgram(Host& host) {
    Program program(host);
    return runProgram(program);
}

int runProgram(Program& program) {
    return runGuarded(program, [&program] {
        prepareScreen(program);
        showTitle(program);
        while (program.menuChoice != 6) {
            program.host.activity(Activity::Menu);
            program.menuChoice = mainMenu(program);
            program.host.activity(activityOf(program));
            switch (program.menuChoice) {
            case 1: playGame(program.game); break;
            case 2:
                if (wordFileMenuAllowed(program)) addWordsMenu(program.wordFileMenus);
                break;
            case 3:
                if (wordFileMenuAllowed(program)) unmarkMenu(program.wordFileMenus);
                break;
            case 4:
                if (wordFileMenuAllowed(program)) eraseMenu(program.wordFileMenus);
                break;
            case 5: showInstructions(program); break;
            case 6: exitProgram(program);
            }
        }
    });
}

void prepareScreen(Program& program) {
    Console& console = program.console;
    console.setScreenWidth(80);
    // The host's answer stands for the display's video mode 7.
    if (program.host.monochrome()) {
        console.setColors(15, 0);
    } else {
        console.setColors(15, 1);
    }
    console.keyLabelsOff();
    console.clearScreen();
    capsLockOn(program);
}

void capsLockOn(Program& program) {
    Console& console = program.console;
    console.setShiftState(static_cast<std::uint8_t>(console.shiftState() | Console::kCapsLockBit));
}

void capsLockOff(Program& program) {
    Console& console = program.console;
    console.setShiftState(static_cast<std::uint8_t>(console.shiftState() & ~Console::kCapsLockBit));
}

void showTitle(Program& program) {
    static constexpr PlacedLine kTitle[] = {
        {10, 35, "ZEPHORANDUM"},
        {12, 33, "A game of words and logic"},
        {13, 33, "for one to three players:"},
        {14, 33, "find the secret word"},
        {16, 33, "Made by the Zephorandum team"},
    };
    Console& console = program.console;
    printLines(console, kTitle);
    PauseBox(console);
}

std::int16_t mainMenu(Program& program) {
    Console& console = program.console;
    // One entry a line.
    // clang-format off
    static constexpr std::pair<std::string_view, std::string_view> kEntries[] = {
        {"1", "PLAY A GAME"},
        {"2", "ADD WORDS TO DATA FILE"},
        {"3", "UNMARK USED WORDS"},
        {"4", "ERASE ALL WORDS IN A FILE"},
        {"5", "BRIEF INSTRUCTIONS"},
        {"6", "EXIT TO DOS"},
    };
    // clang-format on
    drawMenuBox(console, MenuFrame{"MAIN MENU", 13}, kEntries);

    std::int16_t choice = 0;
    while (!(choice > 0 && choice < 7)) {
        console.locate(20, 22);
        choice = console.inputNumber("Choice (1, 2, 3, 4, 5, or 6)? ");
        if (choice < 1 || choice > 6) {
            program.tunePlayer.playTune(BuzzTune);
            console.locate(20, 22);
            console.printText(std::string(57, ' '));
        }
    }
    console.clearScreen();
    return choice;
}

void exitProgram(Program& program) {
    Console& console = program.console;
    console.clearScreen();
    capsLockOff(program);
    console.setColors(7, 0);
    console.clearScreen();
    endProgram(program);
}

}  // namespace zeph
