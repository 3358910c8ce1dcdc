// Releasing the used words of a word file, and erasing a word file.
#include <string>
#include <string_view>

#include "console/FileWaitLine.h"
#include "console/Text.h"
#include "console/TunePlayer.h"
#include "wordfiles/LengthMenu.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileMenus.h"

namespace zeph {

namespace {

constexpr MenuFrame kUnmarkFrame{"UNMARK MENU", 10};
constexpr MenuFrame kEraseFrame{"ERASE MENU", 10};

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

    drawLengthMenu(console, kUnmarkFrame, "UNMARK", true);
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

    drawLengthMenu(console, kEraseFrame, "ERASE", true);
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
