// The add-and-correct dialog: the menu, word entry with its word numbers,
// rejections, corrections, and the bytes it leaves in the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "ProgramFixture.h"
#include "host/Error.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileMenus.h"

namespace zeph::testing {
namespace {

class AddWordsTest : public ProgramTest {
protected:
    void run() {
        addWordsMenu(program.wordFileMenus);
        EXPECT_EQ(host.keysLeft(), 0u);
        // Back to the main menu: the whole screen is the region again, and
        // it is cleared.
        EXPECT_EQ(program.console.regionTop(), 1);
        EXPECT_EQ(program.console.regionBottom(), 25);
        EXPECT_EQ(screenText(program.console.screen()).find_first_not_of(" \n"), std::string::npos);
        EXPECT_EQ(program.wordFiles.fd(), -1);
    }
};

TEST_F(AddWordsTest, MenuRefusesOtherLengthsInPlace) {
    writeFileBytes("FILE4", records({"0"}));
    host.then([&](const Screen& s) {
        expectRows(s, 8,
                   {
                       at(20, "┌─────────────┬──────────┬─────────────┐"),
                       at(20, "│             │ ADD MENU │             │"),
                       at(20, "├───┬─────────┴──────────┴─────────────┤"),
                       at(20, "│   │                                  │"),
                       at(20, "│ 3 │   ADD 3-LETTER WORDS             │"),
                       at(20, "│ 4 │   ADD 4-LETTER WORDS             │"),
                       at(20, "│ 5 │   ADD 5-LETTER WORDS             │"),
                       at(20, "│ 6 │   ADD 6-LETTER WORDS             │"),
                       at(20, "└───┴──────────────────────────────────┘"),
                   });
        EXPECT_EQ(rowText(s, 20), at(10, "Choice (3, 4, 5, or 6)?"));
    });
    host.type("12{Enter}");
    host.then([&](const Screen& s) {
        // Asked again over the old entry, which is not blanked.
        EXPECT_EQ(rowText(s, 20), at(10, "Choice (3, 4, 5, or 6)? 12"));
        EXPECT_EQ(s.cursorRow, 20);
        EXPECT_EQ(s.cursorColumn, 34);
        EXPECT_EQ(tones(), 3);
    });
    host.type("2{Enter}");
    host.then([&](const Screen&) { EXPECT_EQ(tones(), 6); });
    host.type("4{Enter}");
    host.then([&](const Screen& s) {
        EXPECT_EQ(tones(), 6);
        expectRows(s, 1,
                   {
                       "Type in words, pressing ENTER after each word. Type an asterisk (*) to quit.",
                       "If you notice a typing error after pressing ENTER, note the 'word number'",
                       "of the incorrect word. You will be able to correct the error later.",
                       "",
                       "Word Number 1 ;  Word?",
                   });
        EXPECT_EQ(rowText(s, 8), "");
    });
    host.type("*{Enter}");
    run();
    EXPECT_EQ(readFileBytes("FILE4"), records({"0"}));
}

TEST_F(AddWordsTest, WordsOfTheWrongLengthAreRefusedAndKeepTheirNumber) {
    writeFileBytes("FILE3", records({"0"}));
    host.type("3{Enter}DOG{Enter}CATS{Enter}");
    host.then([&](const Screen& s) {
        EXPECT_EQ(tones(), 3);
        expectRows(s, 5,
                   {
                       "Word Number 1 ;  Word? DOG",
                       "Word Number 2 ;  Word? CATS",
                       "",
                       "Word is NOT of length 3",
                       "",
                       "Word Number 2 ;  Word?",
                   });
    });
    // Stored as typed: lower case and inner blanks are kept.
    host.type("ow{Enter}o w{Enter}owl{Enter}*QUIT{Enter}");
    host.then([&](const Screen& s) {
        EXPECT_EQ(tones(), 6);
        expectRows(s, 14,
                   {
                       "Word Number 2 ;  Word? o w",
                       "Word Number 3 ;  Word? owl",
                       "Word Number 4 ;  Word? *QUIT",
                       "",
                       "Do you wish to correct a word (Y or N)?",
                   });
    });
    // Only the capitals count; others ask again on the next line, silently.
    host.type("y{Enter}n{Enter}N{Enter}");
    run();
    EXPECT_EQ(tones(), 6);
    EXPECT_EQ(readFileBytes("FILE3"), records({"0", "DOG", "o w", "owl"}));
}

TEST_F(AddWordsTest, TheYesNoQuestionAsksAgainOnTheNextLine) {
    writeFileBytes("FILE3", records({"0", "ANT"}));
    host.type("3{Enter}*{Enter}y{Enter}n{Enter}");
    host.then([&](const Screen& s) {
        expectRows(s, 7,
                   {
                       "Do you wish to correct a word (Y or N)? y",
                       "Do you wish to correct a word (Y or N)? n",
                       "Do you wish to correct a word (Y or N)?",
                   });
    });
    host.type("N{Enter}");
    run();
    EXPECT_EQ(tones(), 0);
    EXPECT_EQ(readFileBytes("FILE3"), records({"0", "ANT"}));
}

TEST_F(AddWordsTest, NumberingFollowsTheRecordsAlreadyThere) {
    struct Case {
        bool missing;
        std::string before;
        std::string firstPrompt;
        std::string after;
    };
    const std::string fragment = records({"0", "ANT"}) + "XY";
    for (const Case& c : {
             // Missing or empty: the count record comes first.
             Case{true, "", "Word Number 1 ;  Word?", records({"0", "GNU", "YAK"})},
             {false, "", "Word Number 1 ;  Word?", records({"0", "GNU", "YAK"})},
             // A count written by the draw and two words: the next is word 3.
             {false, records({" 1", "*ANT", "BEE"}), "Word Number 3 ;  Word?",
              records({" 1", "*ANT", "BEE", "GNU", "YAK"})},
             // A short fragment is written over.
             {false, fragment, "Word Number 2 ;  Word?", records({"0", "ANT", "GNU", "YAK"})},
         }) {
        std::filesystem::remove("FILE3");
        if (!c.missing) writeFileBytes("FILE3", c.before);
        host.type("3{Enter}");
        host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 5), c.firstPrompt); });
        host.type("GNU{Enter}YAK{Enter}*{Enter}N{Enter}");
        run();
        EXPECT_EQ(readFileBytes("FILE3"), c.after) << c.firstPrompt;
    }
}

TEST_F(AddWordsTest, NothingToCorrectInAFileWithoutWords) {
    // No word record: the question is not asked and the dialog ends.
    writeFileBytes("FILE5", records({"0"}));
    host.type("5{Enter}*{Enter}");
    run();
    EXPECT_EQ(readFileBytes("FILE5"), records({"0"}));
}

TEST_F(AddWordsTest, CorrectionsRewriteAnyWordUnmarked) {
    writeFileBytes("FILE3", records({" 1", "DOG", "*CAT"}));
    host.type("3{Enter}PIG{Enter}*{Enter}Y{Enter}");
    // Word numbers 1 to 3 are valid; 0, 4 and negative ones are not.
    host.type("0{Enter}");
    host.then([&](const Screen& s) {
        EXPECT_EQ(tones(), 3);
        expectRows(s, 7,
                   {
                       "",
                       "Do you wish to correct a word (Y or N)? Y",
                       "",
                       "Enter the word number of the word:  0",
                       "Invalid number! Try again!",
                       "",
                       "Enter the word number of the word:",
                   });
    });
    host.type("4{Enter}-2{Enter}");
    host.then([&](const Screen&) { EXPECT_EQ(tones(), 9); });
    host.type("2{Enter}");
    host.then([&](const Screen& s) {
        expectRows(s, 19,
                   {
                       "Enter the word number of the word:  2",
                       "",
                   });
        // A drawn word shows its mark.
        EXPECT_EQ(rowText(s, 21), "The word is *CAT.   Enter correct word:");
    });
    // Wrong length, then a word that begins with the used mark: both refused
    // the same way, and the stored word is shown again. The region scrolls.
    host.type("COWS{Enter}*OW{Enter}");
    host.then([&](const Screen& s) {
        EXPECT_EQ(tones(), 15);
        expectRows(s, 15,
                   {
                       "The word is *CAT.   Enter correct word:  COWS",
                       "",
                       "Word is NOT of length 3",
                       "",
                       "",
                       "The word is *CAT.   Enter correct word:  *OW",
                   });
        EXPECT_EQ(rowText(s, 22), "Word is NOT of length 3");
        EXPECT_EQ(rowText(s, 25), "The word is *CAT.   Enter correct word:");
        // The heading stays above the region.
        EXPECT_EQ(rowText(s, 1), "Type in words, pressing ENTER after each word. Type an asterisk (*) to quit.");
    });
    // Trailing blanks inside quotes are removed before the length test.
    host.type("\"COW  \"{Enter}");
    host.then([&](const Screen& s) {
        expectRows(s, 23,
                   {
                       "The word is *CAT.   Enter correct word:  \"COW  \"",
                       "",
                       "Do you wish to correct another word (Y or N)?",
                   });
        EXPECT_EQ(tones(), 15);
    });
    host.type("n{Enter}Y{Enter}3{Enter}");
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 25), "The word is PIG.   Enter correct word:"); });
    host.type("HEN{Enter}N{Enter}");
    run();
    // The count stays as it was.
    EXPECT_EQ(readFileBytes("FILE3"), records({" 1", "DOG", "COW", "HEN"}));
}

TEST_F(AddWordsTest, NoRecordIsWrittenPastTheLastRecordNumber) {
    // One place left: the word goes into record 32767, and then entry ends
    // with a line that says why, without another prompt.
    std::string bytes = records({"0"});
    bytes.reserve(7 * kLastRecordNumber);
    while (bytes.size() < 7u * (kLastRecordNumber - 1)) bytes += records({"ANT"});
    writeFileBytes("FILE3", bytes);
    host.type("3{Enter}");
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 5), "Word Number 32766 ;  Word?"); });
    host.type("OWL{Enter}");
    host.then([&](const Screen& s) {
        expectRows(s, 6,
                   {
                       "FILE3 is full: no more words fit in it.",
                       "",
                       "Do you wish to correct a word (Y or N)?",
                   });
    });
    host.type("Y{Enter}32767{Enter}32766{Enter}");
    host.then([&](const Screen& s) {
        EXPECT_EQ(tones(), 3);
        EXPECT_EQ(rowText(s, 15), "The word is OWL.   Enter correct word:");
    });
    host.type("EMU{Enter}N{Enter}");
    run();
    EXPECT_EQ(readFileBytes("FILE3"), bytes + records({"EMU"}));

    // A full file takes no word at all.
    host.type("3{Enter}");
    host.then([&](const Screen& s) {
        expectRows(s, 5,
                   {
                       "FILE3 is full: no more words fit in it.",
                       "",
                       "Do you wish to correct a word (Y or N)?",
                   });
    });
    host.type("N{Enter}");
    run();
    EXPECT_EQ(std::filesystem::file_size("FILE3"), 7u * kLastRecordNumber);
}

TEST_F(AddWordsTest, AcceptedWordsStayWrittenWhenTheDialogIsAbandoned) {
    writeFileBytes("FILE4", records({"0"}));
    // The script ends in the middle of the dialog.
    host.type("4{Enter}BEAR{Enter}LION{Enter}WO");
    EXPECT_THROW(addWordsMenu(program.wordFileMenus), InputClosed);
    EXPECT_EQ(readFileBytes("FILE4"), records({"0", "BEAR", "LION"}));
    EXPECT_EQ(program.wordFiles.fd(), -1);
}

}  // namespace
}  // namespace zeph::testing
