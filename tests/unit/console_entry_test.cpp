// The entry forms and the entry editor, driven by scripted keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConsoleFixture.h"

namespace zeph::testing {
namespace {

using Entry = ConsoleTest;

TEST_F(Entry, EditorKeysShapeTheEntry) {
    struct Case {
        const char* keys;
        const char* entry;
    };
    const Case cases[] = {
        {"abc{Left}{Left}X", "aXc"},
        {"abc{Home}{Ins}XY", "XYabc"},
        {"abc{Home}{Ins}X{Right}Y", "XaYc"},      // Right switches insert off
        {"abc{Home}{Ins}X{Backspace}Y", "Yabc"},  // Backspace keeps it on
        {"abc{Home}{Backspace}", "bc"},           // at the first position: the character under the cursor
        {"abc{Left}{Backspace}", "ac"},
        {"abc{Home}{Del}", "bc"},
        {"abc{Del}", "abc"},
        {"ab{Right}c", "ab c"},  // Right at the end appends a blank
        {"{Left}a", "a"},
        {"one two three{CtrlLeft}{CtrlLeft}X", "one Xwo three"},
        {"one, two{Home}{CtrlRight}Z", "one, Zwo"},
        {"one{Home}{CtrlRight}Z", "oneZ"},
        {"x1 y2{CtrlLeft}{CtrlLeft}{CtrlLeft}Q", "Q1 y2"},
        {"abcdef{Home}{Right}{Right}{CtrlEnd}", "ab"},
        {"abc{Esc}d", "d"},
        {"ab{Tab}c", "ab      c"},
        {"abcdefgh{Tab}i", "abcdefgh        i"},
        {"abcdef{Home}{Right}{Tab}Z", "a       Z"},  // overwrites
        {"abc{Home}{Ins}{Tab}", "        abc"},
        {"ab{F5}{F12}c", "abc"},
        {"ab{Up}{Down}{PageUp}{Other}c", "abc"},
        {"abc{Home}{End}d", "abcd"},
        {"abc{Home}{Ins}{Ins}Z", "Zbc"},
    };
    for (const Case& c : cases) {
        ScriptedHost h;
        Console con(h);
        h.type(c.keys).type("{Enter}");
        EXPECT_EQ(con.inputLine(""), c.entry) << c.keys;
        EXPECT_EQ(rowText(con.screen(), 1), c.entry) << c.keys;  // the screen shows the entry as it is
    }
}

// An entry of two rows with the edit position moved back into its first row
// when Enter comes: the forms go on from the end of the entry, except the
// text form without a line end, whose cursor stays where the editing was.
// The whole-line form takes the entry as it is, so it is not asked again.
TEST_F(Entry, TheFormsGoOnFromTheEndOfTheEntry) {
    const std::string typed = std::string(70, 'a') + "," + std::string(29, 'b');  // 100: a malformed text
    struct Case {
        const char* form;
        std::function<void(Console&)> ask;
        std::vector<std::string> rows;  // rows 1 to 5
        int cursorRow, cursorColumn;    // after the form (asked again: at the second prompt's end)
    };
    const std::string row1 = "? " + typed.substr(0, 78);
    const std::string row2 = typed.substr(78);
    const Case cases[] = {
        {"number", [](Console& c) { c.inputNumber("? "); }, {row1, row2, "", "Redo from start", "? 7"}, 6, 1},
        {"text, line end",
         [](Console& c) { c.inputText("? ", true); },
         {row1, row2, "", "Redo from start", "? 7"},
         6,
         1},
        {"text, no line end",
         [](Console& c) { c.inputText("? ", false); },
         {row1, row2, "Redo from start", "? 7", ""},
         4,
         3},
        {"whole line", [](Console& c) { c.inputLine("? "); }, {row1, row2, "", "", ""}, 3, 1},
    };
    for (const Case& c : cases) {
        ScriptedHost h;
        Console con(h);
        h.type(typed + "{Home}{Right}{Enter}7{Left}{Enter}");
        c.ask(con);
        for (int r = 1; r <= 5; ++r)
            EXPECT_EQ(rowText(con.screen(), r), c.rows[static_cast<std::size_t>(r - 1)]) << c.form << " row " << r;
        EXPECT_EQ(con.cursorRow(), c.cursorRow) << c.form;
        EXPECT_EQ(con.cursorColumn(), c.cursorColumn) << c.form;
    }
}

TEST_F(Entry, RefusedKeysBeepAndIgnoredKeysDoNot) {
    host.type("a{Up}{F1}{Down}b{Enter}");
    EXPECT_EQ(console.inputLine(""), "ab");
    EXPECT_EQ(host.bells(), 2);
}

TEST_F(Entry, TheEntryStopsAt255CharactersWithABeep) {
    host.type(std::string(256, 'q') + "{Home}{Ins}z{Enter}");
    std::string entry = console.inputLine("");
    EXPECT_EQ(entry, std::string(255, 'q'));
    EXPECT_EQ(host.bells(), 2);
}

TEST_F(Entry, ATabAtTheLimitPutsTheBlanksThatFitThenBeeps) {
    host.type(std::string(250, 'q') + "{Tab}{Enter}");
    std::string entry = console.inputLine("");
    EXPECT_EQ(entry, std::string(250, 'q') + std::string(5, ' '));
    EXPECT_EQ(host.bells(), 1);
    EXPECT_EQ(console.screen().rowBytes(4), std::string(10, 'q') + std::string(70, ' '));
}

TEST_F(Entry, DeletedCharactersAreBlankedOnTheScreen) {
    console.locate(5, 10);
    host.type("abcdef{Home}{Del}{Del}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 5), "         cdef");
        EXPECT_EQ(s.cursorRow, 5);
        EXPECT_EQ(s.cursorColumn, 10);
        EXPECT_EQ(s.cursor, CursorShape::Underline);
    });
    host.type("{Ins}").then([&](const Screen& s) { EXPECT_EQ(s.cursor, CursorShape::HalfBlock); });
    host.type("{End}{Esc}").then([&](const Screen& s) { EXPECT_EQ(rowText(s, 5), ""); });
    host.type("{Enter}");
    EXPECT_EQ(console.inputLine(""), "");
    EXPECT_EQ(console.screen().cursor, CursorShape::Hidden);
}

TEST_F(Entry, CapsLockSwapsTheCaseOfLetters) {
    console.setShiftState(Console::kCapsLockBit);
    host.type("dog DoG 1{Enter}");
    EXPECT_EQ(console.inputLine(""), "DOG dOg 1");
}

TEST_F(Entry, NumberFormAcceptsAndAsksAgain) {
    console.locate(3, 5);
    host.type("40000{Enter}7x{Enter}  12  {Enter}");
    EXPECT_EQ(console.inputNumber("N? "), 12);
    expectRows(console.screen(), 3,
               {
                   "    N? 40000",
                   "",
                   "Overflow",
                   "Redo from start",
                   "N? 7x",
                   "",
                   "Redo from start",
                   "N?   12",
               });
    EXPECT_EQ(console.cursorRow(), 11);
    EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(Entry, NumberFormShowsTypeMismatch) {
    host.type("2.5%{Enter}{Enter}");
    EXPECT_EQ(console.inputNumber(""), 0);
    expectRows(console.screen(), 3,
               {
                   "Type mismatch",
                   "Redo from start",
               });
}

TEST_F(Entry, RedoScrollsAtTheBottomOfTheRegion) {
    console.locate(1, 1);
    console.printText("top");
    console.locate(24, 1);
    host.type("abc{Enter}5{Enter}");
    EXPECT_EQ(console.inputNumber("? "), 5);
    // Every line end on the bottom row scrolls: three for the refusal, one
    // for the accepted entry.
    expectRows(console.screen(), 20,
               {
                   "? abc",
                   "",
                   "Redo from start",
                   "? 5",
                   "",
               });
    EXPECT_EQ(row(1), "");
}

TEST_F(Entry, TextForm) {
    host.type("  dog  {Enter}\"a, b\"{Enter}ab,cd{Enter}{Enter}");
    EXPECT_EQ(console.inputText("", true), "dog");
    EXPECT_EQ(console.inputText("", true), "a, b");
    EXPECT_EQ(console.inputText("T? ", true), "");
    expectRows(console.screen(), 3,
               {
                   "T? ab,cd",
                   "",
                   "Redo from start",
                   "T?",
               });
}

TEST_F(Entry, TextFormWithoutLineEndLeavesTheCursorAtTheEditPosition) {
    console.locate(24, 20);
    host.type("cat{Enter}");
    EXPECT_EQ(console.inputText("Probe: ", false), "cat");
    EXPECT_EQ(console.cursorRow(), 24);
    EXPECT_EQ(console.cursorColumn(), 30);
    host.type("dogs{Left}{Left}{Enter}");
    console.locate(10, 1);
    EXPECT_EQ(console.inputText("", false), "dogs");
    EXPECT_EQ(console.cursorColumn(), 3);
}

TEST_F(Entry, WholeLineKeepsEverything) {
    host.type("  Mary Ann  {Enter}");
    EXPECT_EQ(console.inputLine("Name? "), "  Mary Ann  ");
}

TEST_F(Entry, APromptEndingInColumn80StartsTheEntryOnTheNextRow) {
    console.locate(2, 71);
    host.type("x{Enter}");
    console.inputLine("1234567890");
    expectRows(console.screen(), 2,
               {
                   std::string(70, ' ') + "1234567890",
                   "x",
               });
}

TEST_F(Entry, LongEntriesWrapScrollAndShrinkBack) {
    console.locate(1, 1);
    console.printText("first");
    console.locate(24, 71);
    // 15 characters: 10 on row 24, then the region scrolls for the rest.
    host.type("abcdefghijklmno").then([&](const Screen& s) {
        expectRows(s, 23,
                   {
                       std::string(70, ' ') + "abcdefghij",
                       "klmno",
                   });
        EXPECT_EQ(rowText(s, 1), "");
    });
    // Deleting across the wrap blanks the cells on both rows.
    host.type("{Home}{CtrlEnd}xy").then([&](const Screen& s) {
        expectRows(s, 23,
                   {
                       std::string(70, ' ') + "xy",
                       "",
                   });
        EXPECT_EQ(s.cursorRow, 23);
        EXPECT_EQ(s.cursorColumn, 73);
    });
    host.type("{Enter}");
    EXPECT_EQ(console.inputLine(""), "xy");
    EXPECT_EQ(console.cursorRow(), 24);
}

TEST_F(Entry, AnEntryFillingTheRowEndsInThePendingWrap) {
    console.locate(10, 71);
    host.type("0123456789").then([&](const Screen& s) {
        EXPECT_EQ(s.cursorRow, 10);
        EXPECT_EQ(s.cursorColumn, 80);  // the visible cursor stays on column 80
    });
    host.type("{Enter}");
    EXPECT_EQ(console.inputText("", false), "0123456789");
    EXPECT_EQ(console.cursorColumn(), 81);
    console.lineEnd();
    EXPECT_EQ(console.cursorRow(), 11);  // one row down only
}

TEST_F(Entry, BreakWritesBreakAndEndsTheEntry) {
    console.locate(5, 1);
    host.type("ab{Break}");
    EXPECT_THROW(console.inputText("? ", true), BreakRequested);
    EXPECT_EQ(row(5), "? ab*Break*");
}

TEST_F(Entry, ReadKeyHoldsBackTheSecondCode) {
    host.type("{Left}x{F1}");
    EXPECT_EQ(console.readKey(), std::string(1, '\0'));
    EXPECT_EQ(console.readKey(), std::string(1, static_cast<char>(75)));  // no key taken
    EXPECT_EQ(host.keysLeft(), 2u);
    EXPECT_EQ(console.readKey(), "x");
    EXPECT_EQ(console.readKey(), std::string(1, '\0'));
    // The held-back code survives an entry form in between.
    host.type("7{Enter}");
    EXPECT_EQ(console.inputNumber(""), 7);
    EXPECT_EQ(console.readKey(), std::string(1, static_cast<char>(59)));
    host.type("{Break}{Enter}");
    EXPECT_EQ(console.readKey(), "\x03");
    EXPECT_EQ(console.readKey(), "\r");
    EXPECT_EQ(console.screen().cursor, CursorShape::Hidden);
}

TEST_F(Entry, AltKeysAreKeysWithoutACharacter) {
    // At a single key: 0, then the PC's scan code for Alt with that key.
    const std::pair<const char*, int> cases[] = {
        {"{Alt+a}", 30},    {"{Alt+A}", 30},         {"{Alt+q}", 16}, {"{Alt+m}", 50},     {"{Alt+1}", 120},
        {"{Alt+0}", 129},   {"{Alt+=}", 131},        {"{Alt+.}", 52}, {"{Alt+Enter}", 28}, {"{Alt+Esc}", 1},
        {"{Alt+Tab}", 165}, {"{Alt+Backspace}", 14}, {"{Alt+~}", 0},
    };
    for (const auto& [key, second] : cases) {
        SCOPED_TRACE(key);
        host.type(key);
        EXPECT_EQ(console.readKey(), std::string(1, '\0'));
        EXPECT_EQ(console.readKey(), std::string(1, static_cast<char>(second)));
    }
    // In an entry: refused with a beep, the entry unchanged; Alt+Enter does
    // not end it.
    host.type("ab{Alt+a}{Alt+Enter}c{Enter}");
    EXPECT_EQ(console.inputLine(""), "abc");
    EXPECT_EQ(host.bells(), 2);
}

TEST_F(Entry, TheBeepWaitsForABackgroundTune) {
    host.speaker().append({131, 400});  // one second still to sound
    host.type("{Up}{Enter}");
    console.inputLine("");
    EXPECT_EQ(host.bells(), 1);
    EXPECT_EQ(host.nowMicros(), 1'000'000);
}

}  // namespace
}  // namespace zeph::testing
