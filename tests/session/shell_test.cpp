// Start-up, title, main menu, instructions and exit, driven by scripted keys.
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "shell/Activities.h"
#include "shell/Shell.h"

namespace zeph::testing {
namespace {

const std::vector<std::string> kTitleRows{
    "                                  ZEPHORANDUM",
    "",
    "                                A game of words and logic",
    "                                for one to three players:",
    "                                find the secret word",
    "",
    "                                Made by the Zephorandum team",
};

TEST_F(ProgramTest, ColourStartUpShowsTitleInWhiteOnBlueWithCapsLockOn) {
    program.console.setShiftState(0x23);  // other shift bits must survive
    bool checked = false;
    host.then([&](const Screen& s) {
        expectRows(s, 10, kTitleRows);
        expectRows(s, 23, pauseBoxRows());
        for (int r : {1, 9, 17, 22}) EXPECT_EQ(rowText(s, r), "") << r;
        EXPECT_EQ(s.at(10, 35).attr, 0x1F);
        EXPECT_EQ(s.at(1, 1).attr, 0x1F);  // cleared in the start-up colours
        EXPECT_EQ(s.at(25, 80).attr, 0x1F);
        EXPECT_EQ(program.console.shiftState(), 0x63);
        checked = true;
    });
    host.type("x");
    host.then([&](const Screen& s) {
        // The title's key clears the screen; the first menu starts on it.
        expectRows(s, 8, menuRows());
        EXPECT_EQ(rowText(s, 20), kMenuPrompt);
        EXPECT_EQ(rowText(s, 23), "");
    });
    host.type("6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(program.console.shiftState(), 0x23);
}

TEST_F(ProgramTest, MonochromeStartUpIsWhiteOnBlackForTheWholeRun) {
    host.monochrome_ = true;
    host.then([&](const Screen& s) {
        EXPECT_EQ(s.at(10, 35).attr, 0x0F);
        EXPECT_EQ(s.at(1, 1).attr, 0x0F);
        EXPECT_EQ(s.at(24, 28).attr, 0x0F);
    });
    host.type("x");
    host.then([&](const Screen& s) {
        EXPECT_EQ(s.at(8, 20).attr, 0x0F);
        EXPECT_EQ(s.at(20, 22).attr, 0x0F);
        EXPECT_EQ(s.at(25, 1).attr, 0x0F);
    });
    host.type("6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
}

TEST_F(ProgramTest, ExitLeavesClearedWhiteOnBlackScreenCapsLockOffAndSilence) {
    host.type("x6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_TRUE(blankIn(program.console.screen(), 0x07)) << screenText(program.console.screen());
    EXPECT_TRUE(blankIn(host.lastScreen(), 0x07)) << "the last screen shown";
    EXPECT_EQ(program.console.shiftState() & Console::kCapsLockBit, 0);
    EXPECT_EQ(program.console.attribute(), 0x07);
    EXPECT_EQ(filesClosed, 1);
    EXPECT_EQ(host.keysLeft(), 0u);
}

TEST_F(ProgramTest, MenuRejectsNumbersOutsideOneToSixWithBuzzAndBlankedEntry) {
    host.type("x");
    long buzzes = 0;
    for (const char* entry : {"0", "7", "99", "-1", "32767"}) {
        host.type(std::string(entry) + "{Enter}");
        host.then([&, entry](const Screen& s) {
            SCOPED_TRACE(entry);
            EXPECT_EQ(tonesOf(131), 3 * ++buzzes) << "one buzz of three low C for each rejection";
            // Asked again at the same place; the rejected entry is gone.
            EXPECT_EQ(rowText(s, 20), kMenuPrompt);
            EXPECT_EQ(rowText(s, 21), "");
            expectRows(s, 8, menuRows());
        });
    }
    host.type("6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_EQ(buzzes, 5);
}

TEST_F(ProgramTest, MenuBuzzBlanksColumns22To78OfTheEntryRow) {
    host.type("x");
    host.type("99{Enter}");
    host.then([&](const Screen&) {
        // Checked on the console's own screen right after the blanking and
        // the new prompt: nothing of the old entry is left behind the prompt.
        const Screen& s = program.console.screen();
        for (int c = 22 + 30; c <= 78; ++c) EXPECT_EQ(s.at(20, c).ch, ' ') << c;
    });
    host.type("6{Enter}");
    runProgram(program);
}

TEST_F(ProgramTest, MalformedAndOverflowingEntriesAreAskedAgainWithoutBuzz) {
    host.type("x");
    host.type("abc{Enter}");
    host.then([&](const Screen& s) {
        // Caps Lock is on: the letters arrive in capitals.
        expectRows(s, 20, {std::string(kMenuPrompt) + " ABC", "", "Redo from start", "Choice (1, 2, 3, 4, 5, or 6)?"});
    });
    host.type("5{Enter}x");
    host.then([&](const Screen& s) {
        // The instructions came back to a freshly drawn menu.
        expectRows(s, 8, menuRows());
        EXPECT_EQ(rowText(s, 20), kMenuPrompt);
        for (int r = 21; r <= 25; ++r) EXPECT_EQ(rowText(s, r), "") << r;
        EXPECT_EQ(tonesOf(131), 0) << "no buzz for a malformed entry";
    });
    host.type("6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
}

TEST_F(ProgramTest, RedoFromStartFollowsTheEndOfAnEntryEditedInsideIt) {
    // Three rows of entry, the edit position back at its first character
    // when Enter comes.
    host.type("x" + std::string(129, 'x') + "{Home}{Enter}");
    host.then([&](const Screen& s) {
        // The second prompt's line end scrolled the print region by a row.
        expectRows(s, 19,
                   {std::string(kMenuPrompt) + " " + std::string(29, 'X'), std::string(80, 'X'), std::string(20, 'X'),
                    "", "Redo from start", "Choice (1, 2, 3, 4, 5, or 6)?"});
    });
    host.type("6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
}

TEST_F(ProgramTest, OverflowShowsItsTextAboveRedoFromStart) {
    host.type("x40000{Enter}");
    host.then([&](const Screen& s) {
        expectRows(
            s, 20,
            {std::string(kMenuPrompt) + " 40000", "", "Overflow", "Redo from start", "Choice (1, 2, 3, 4, 5, or 6)?"});
        EXPECT_EQ(tonesOf(131), 0) << "no buzz for an overflow";
    });
    host.type("6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
}

TEST_F(ProgramTest, EveryActivityReturnsToAFreshMenu) {
    host.type("x");
    // Each activity the shortest way back: a game whose draw finds no word
    // file, no words added (a file without words offers no corrections),
    // choice 7 of the file menus.
    const char* activities[] = {"1{Enter}1{Enter}Ann{Enter}3{Enter}N{Enter}x", "2{Enter}3{Enter}*{Enter}",
                                "3{Enter}7{Enter}", "4{Enter}7{Enter}", "5{Enter}x"};
    for (const char* choice : activities) {
        host.type(choice);
        host.then([&, choice](const Screen& s) {
            SCOPED_TRACE(choice);
            expectRows(s, 8, menuRows());
            EXPECT_EQ(rowText(s, 20), kMenuPrompt);
        });
    }
    host.type("6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_EQ(program.menuChoice, 6);
}

const std::vector<std::string> kInstructionRows{
    "                       BRIEF INSTRUCTIONS FOR ZEPHORANDUM",
    "",
    "Zephorandum is a word game in which each player tries to determine",
    "which word the computer has chosen from a list in a data file. The",
    "player does this by choosing probe words having the same number of",
    "letters as the zephorandum. The computer compares each probe word with",
    "the zephorandum, letter by letter, and determines the number of matching",
    "letters. The computer assigns either 'even' or 'odd' to the probe",
    "word, depending on whether the number of matching letters is even or odd.",
    "Zero matches counts as even. Example: zephorandum: DOG; probe word: GOT",
    "The computer would report GOT as 'odd', because the O matches; the G",
    "does not match since it is in the wrong position.",
    "",
    "One to three players may play, and zephorandums can be 3 to 6 letters long.",
    "The shorter words are easier. All zephorandums are English words and no",
    "abbreviations, or always capitalized words are used. Probe words should",
    "be likewise ('words' like FGH or JOE are not allowed).",
    "",
    "Using logical analysis and careful selection of probe words, the",
    "zephorandum can be deduced.",
    "",
    "",
};

TEST_F(ProgramTest, InstructionsFromTheMenuThenBackToIt) {
    host.type("x5{Enter}");
    host.then([&](const Screen& s) {
        expectRows(s, 1, kInstructionRows);
        expectRows(s, 23, pauseBoxRows());
    });
    host.type("{F1}");  // any key, also one without a character
    host.then([&](const Screen& s) { expectRows(s, 8, menuRows()); });
    host.type("6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
}

class InstructionsRegionTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(InstructionsRegionTest, PageLooksTheSameWhicheverRowEndsTheRegion) {
    host.then([&](const Screen& s) {
        expectRows(s, 1, kInstructionRows);
        expectRows(s, 23, pauseBoxRows());
    });
    host.type("x");
    host.then([&](const Screen& s) {
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(rowText(s, r), "") << r;
    });
    host.type("x");
    runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, GetParam());
        showInstructions(program);
        program.console.readKey();
    });
}

INSTANTIATE_TEST_SUITE_P(Bottom, InstructionsRegionTest, ::testing::Values(24, 25));

TEST_F(ProgramTest, CtrlCInTheMenuEntryEndsWithBreakAndKeyWait) {
    // A rejection first, so its buzz is still sounding in the background.
    host.type("x0{Enter}12{Break}typed ahead");
    host.then([&](const Screen& s) {
        expectRows(s, 20, {std::string(kMenuPrompt) + " 12*Break*", "Hit any key to return to system"});
        EXPECT_EQ(filesClosed, 1);
        EXPECT_FALSE(host.virtualSpeaker().busy()) << "the buzz is cut off before the last words";
    });
    host.type("z");
    host.type("more");
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_EQ(host.discardedKeys(), 11);
    EXPECT_EQ(host.keysLeft(), 4u) << "exactly one key ends the wait";
    EXPECT_EQ(rowText(program.console.screen(), 22), "");
    EXPECT_EQ(program.console.cursorRow(), 22) << "a line end after the key";
    // Ending through the break leaves Caps Lock on.
    EXPECT_NE(program.console.shiftState() & Console::kCapsLockBit, 0);
}

TEST_F(ProgramTest, CtrlCEndsTheRunWhileRefusedEntriesWaitForRoomInTheTuneQueue) {
    // Forty refused choices typed ahead, each with its buzz: the queue is
    // full long before their buzzes have sounded (a minute of them).
    host.type("x");
    std::string ahead;
    for (int i = 0; i < 40; ++i) ahead += "0{Enter}";
    host.type(ahead + "{Break}");
    std::int64_t endedAt = -1;
    host.then([&](const Screen& s) {
        endedAt = host.nowMicros();
        EXPECT_NE(screenText(s).find("*Break*"), std::string::npos) << screenText(s);
        EXPECT_NE(screenText(s).find("Hit any key to return to system"), std::string::npos);
    });
    host.type("z");
    EXPECT_EQ(runProgram(program), 0);
    // The ending's own pause is half a second of it.
    EXPECT_GE(endedAt, 0);
    EXPECT_LT(endedAt, 2'000'000);
}

TEST_F(ProgramTest, KeyboardGoneEndsTheRunQuietly) {
    host.type("x");
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_EQ(filesClosed, 1);
}

}  // namespace
}  // namespace zeph::testing
