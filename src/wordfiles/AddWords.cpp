// Adding words to a word file and correcting them by their word numbers.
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

constexpr MenuFrame kAddFrame{"ADD MENU", 13};

void wrongLength(WordFileMenuContext& menus, int wordLength) {
    Console& console = menus.console;
    menus.tunePlayer.playTune(BuzzTune);
    console.printLine();
    console.printText("Word is NOT of length");
    console.printNumberLine(wordLength);
    console.printLine();
}

// Asks until the answer is a capital Y or N, each time on the next line.
std::string askYesNo(Console& console, std::string_view prompt) {
    std::string answer = " ";
    while (answer != "Y" && answer != "N") answer = console.inputText(prompt, true);
    return answer;
}

}  // namespace

void addWordsMenu(WordFileMenuContext& menus) {
    Console& console = menus.console;
    WordFileState& files = menus.wordFiles;

    drawLengthMenu(console, kAddFrame, "ADD", false);
    int wordLength;
    for (;;) {
        console.locate(20, 10);
        wordLength = console.inputNumber("Choice (3, 4, 5, or 6)? ");
        if (wordLength >= 3 && wordLength <= 6) break;
        menus.tunePlayer.playTune(BuzzTune);
    }

    console.clearScreen();
    console.locate(1, 1);
    console.printLine("Type in words, pressing ENTER after each word. Type an asterisk (*) to quit.");
    console.printLine("If you notice a typing error after pressing ENTER, note the 'word number'");
    console.printLine("of the incorrect word. You will be able to correct the error later.");
    console.printLine();
    console.setPrintRegion(5, 25);

    WordFileCloser closer(files);
    FileWaitLine wait(console);
    openWordFile(files, wordLength, &wait);
    int nextRecord = recordCount(files);
    if (nextRecord == 0) {
        // Record 1 is the count: a file without it gets it before any word,
        // so the first word is word number 1 in record 2.
        setRecord(files, kZeroCountRecord);
        writeRecord(files, 1);
        nextRecord = 1;
    }

    for (;;) {
        ++nextRecord;
        // A full file takes no more words: the player is told, and entry
        // ends as if "*" were typed.
        if (nextRecord > kLastRecordNumber) {
            console.printLine(wordFileName(wordLength) + " is full: no more words fit in it.");
            break;
        }
        console.printText("Word Number");
        console.printNumber(nextRecord - 1);
        console.printText(";  ");
        std::string entry = console.inputText("Word? ", true);
        if (!entry.empty() && entry[0] == kUsedMark) break;
        if (static_cast<int>(entry.size()) == wordLength) {
            setRecord(files, entry);
            writeRecord(files, nextRecord);
            continue;
        }
        wrongLength(menus, wordLength);
        --nextRecord;
    }
    const int lastRecord = nextRecord - 1;

    // Without a word record there is nothing to correct, so the question is
    // not asked.
    std::string again = "N";
    if (lastRecord > 1) {
        console.printLine();
        again = askYesNo(console, "Do you wish to correct a word (Y or N)? ");
    }

    while (again == "Y") {
        console.printLine();
        int k;
        for (;;) {
            k = console.inputNumber("Enter the word number of the word:  ");
            if (k >= 1 && k <= lastRecord - 1) break;
            menus.tunePlayer.playTune(BuzzTune);
            console.printLine("Invalid number! Try again!");
            console.printLine();
        }
        readRecord(files, k + 1);
        std::string correction;
        for (;;) {
            console.printLine();
            console.printText("The word is ");
            console.printText(withoutTrailingBlanks(files.recordBuffer));
            correction = withoutTrailingBlanks(console.inputText(".   Enter correct word:  ", true));
            // A correction is stored unmarked: one that begins with the used
            // mark would be a used word that the count does not know about.
            if (static_cast<int>(correction.size()) == wordLength && correction[0] != kUsedMark) break;
            wrongLength(menus, wordLength);
        }
        setRecord(files, correction);
        writeRecord(files, k + 1);

        console.printLine();
        again = askYesNo(console, "Do you wish to correct another word (Y or N)? ");
    }

    closeFiles(files);
    console.setPrintRegion(1, 25);
    console.clearScreen();
}

}  // namespace zeph
