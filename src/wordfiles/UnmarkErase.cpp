// Releasing the used words of a word file, and erasing a word file.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "console/FileWaitLine.h"
#include "console/MenuBox.h"
#include "console/Text.h"
#include "console/TunePlayer.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileMenus.h"

namespace zeph {

namespace {

// One row of the frame a line, as it shows.
// clang-format off
constexpr std::array<std::string_view, 10> kUnmarkBox{
    "┌─────────────┬─────────────┬──────────┐",
    "│             │ UNMARK MENU │          │",
    "├───┬─────────┴─────────────┴──────────┤",
    "│   │                                  │",
    "│   │                                  │",
    "│   │                                  │",
    "│   │                                  │",
    "│   │                                  │",
    "│   │                                  │",
    "└───┴──────────────────────────────────┘",
};
// clang-format on

// One row of the frame a line, as it shows.
// clang-format off
constexpr std::array<std::string_view, 10> kEraseBox{
    "┌─────────────┬────────────┬──────────┐",
    "│             │ ERASE MENU │          │",
    "├───┬─────────┴────────────┴──────────┤",
    "│   │                                 │",
    "│   │                                 │",
    "│   │                                 │",
    "│   │                                 │",
    "│   │                                 │",
    "│   │                                 │",
    "└───┴─────────────────────────────────┘",
};
// clang-format on

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kUnmarkChoices{{
    {"3", "UNMARK 3-LETTER WORDS"},
    {"4", "UNMARK 4-LETTER WORDS"},
    {"5", "UNMARK 5-LETTER WORDS"},
    {"6", "UNMARK 6-LETTER WORDS"},
    {"7", "EXIT TO MAIN MENU"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kEraseChoices{{
    {"3", "ERASE 3-LETTER WORDS"},
    {"4", "ERASE 4-LETTER WORDS"},
    {"5", "ERASE 5-LETTER WORDS"},
    {"6", "ERASE 6-LETTER WORDS"},
    {"7", "EXIT TO MAIN MENU"},
}};

constexpr int kExitChoice = 7;

// Asks at row 20, column 10 until the choice is from 3 to 7.
int askChoice(WordFileMenuContext& menus, bool buzzOnRefusal) {
    for (;;) {
        menus.console.locate(20, 10);
        int choice = menus.console.inputNumber("Choice (3, 4, 5, 6, or 7)? ");
        if (choice >= 3 && choice <= kExitChoice) return choice;
        if (buzzOnRefusal) menus.tunePlayer.playTune(BuzzTune);
    }
}

}  // namespace

void unmarkMenu(WordFileMenuContext& menus) {
    Console& console = menus.console;
    WordFileState& files = menus.wordFiles;

    drawMenuBox(console, kUnmarkBox, kUnmarkChoices);
    const int choice = askChoice(menus, true);
    console.clearScreen();
    if (choice == kExitChoice) return;

    WordFileCloser closer(files);
    FileWaitLine wait(console);
    openWordFile(files, choice, &wait);
    // The pass works on a copy of the records, which takes the file's place
    // in one step at the end.
    stageRecords(files);
    // From the count record (never marked) up to the first short read, which
    // lies just past the end of the file. Record numbers end at the 16-bit
    // limit.
    for (int r = 1; !files.atEnd && r <= kLastRecordNumber; ++r) {
        readRecord(files, r);
        if (isMarked(files.recordBuffer)) {
            files.recordBuffer = unmarkedForm(files.recordBuffer);
            writeRecord(files, r);
        }
    }
    setRecord(files, kZeroCountRecord);
    writeRecord(files, 1);
    commitRecords(files);
    closeFiles(files);
}

void eraseMenu(WordFileMenuContext& menus) {
    Console& console = menus.console;
    WordFileState& files = menus.wordFiles;

    drawMenuBox(console, kEraseBox, kEraseChoices);
    const int choice = askChoice(menus, false);
    if (choice == kExitChoice) {
        console.clearScreen();
        return;
    }

    console.locate(20, 10);
    std::string answer;
    do {
        menus.tunePlayer.playTune(WarningTune);
        answer = upperCased(console.inputText("Are you SURE you want to erase this file (Y or N)? ", true));
    } while (answer != "Y" && answer != "N");
    console.clearScreen();

    if (answer == "Y") {
        // The new file, holding the count record alone, takes the old one's
        // place in one step. A missing file is not created.
        WordFileCloser closer(files);
        FileWaitLine wait(console);
        openWordFileToErase(files, choice, &wait);
        stageRecords(files, false);
        setRecord(files, kZeroCountRecord);
        writeRecord(files, 1);
        commitRecords(files);
        closeFiles(files);
    }
    console.clearScreen();
}

}  // namespace zeph
