// Unmarking and erasing whole word files: the menus, their re-asking rules
// and the files before and after.
#include <gtest/gtest.h>

#include <filesystem>

#include "ErrorCode.h"
#include "ProgramFixture.h"
#include "game/SecretWord.h"
#include "host/Error.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileMenus.h"

namespace zeph::testing {
namespace {

using namespace std::string_literals;

// Drives the unmark, erase and add menus with typed keys and compares the word files byte for byte
// before and after. Keys and screen checks are queued first, then the menu is called and works
// through them in order, so a check sees the screen as it stands between two answers. A word file
// is a row of seven-byte records: first a count of the marked words, then the words, with a star
// before each marked one. Menus that return normally share one closing check.
class UnmarkEraseTest : public ProgramTest {
protected:
    // Call this only after a menu has returned. Leftover keys would mean that it stopped before
    // reading its whole script, and an open descriptor or a staged record would carry over into
    // the next menu.
    void expectClearedAndClosed() {
        EXPECT_EQ(host.keysLeft(), 0u);
        EXPECT_EQ(screenText(program.console.screen()).find_first_not_of(" \n"), std::string::npos);
        EXPECT_EQ(program.wordFiles.fd(), -1);
        EXPECT_FALSE(program.wordFiles.staged.has_value());
    }
};

TEST_F(UnmarkEraseTest, UnmarkMenuRefusesOtherChoicesWithABuzz) {
    // Queued ahead of the first key, so this sees the menu before anything has been answered.
    host.then([&](const Screen& s) {
        expectRows(s, 8,
                   {
                       at(20, "┌─────────────┬─────────────┬──────────┐"),
                       at(20, "│             │ UNMARK MENU │          │"),
                       at(20, "├───┬─────────┴─────────────┴──────────┤"),
                       at(20, "│   │                                  │"),
                       at(20, "│ 3 │   UNMARK 3-LETTER WORDS          │"),
                   });
        expectRows(s, 15,
                   {
                       at(20, "│ 6 │   UNMARK 6-LETTER WORDS          │"),
                       at(20, "│ 7 │   EXIT TO MAIN MENU              │"),
                       at(20, "└───┴──────────────────────────────────┘"),
                   });
        EXPECT_EQ(rowText(s, 20), at(10, "Choice (3, 4, 5, 6, or 7)?"));
    });
    host.type("2{Enter}");
    host.then([&](const Screen& s) {
        // Each refused choice adds three tones, and the count is never reset: 3 here, 6 after the
        // next one.
        EXPECT_EQ(tones(), 3);
        EXPECT_EQ(rowText(s, 20), at(10, "Choice (3, 4, 5, 6, or 7)? 2"));
        // The 26 characters of the question start at column 10 and a space follows, so the answer
        // begins at 37. The cursor is back on the refused 2, and the next answer is typed over it.
        EXPECT_EQ(s.cursorColumn, 37);
    });
    host.type("8{Enter}");
    host.then([&](const Screen&) { EXPECT_EQ(tones(), 6); });
    // The exit opens no file.
    host.type("7{Enter}");
    unmarkMenu(program.wordFileMenus);
    expectClearedAndClosed();
    // Even opening a word file for a moment could have created it, so an empty directory shows
    // that the exit touched none.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(UnmarkEraseTest, UnmarkingReleasesEveryMarkAndResetsTheCount) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // Take the marked fragment: "*LIME" has 5 bytes and is filled with NULs to 7. Dropping the
    // star and adding a space at the end gives "LIME", two NULs and a space, again 7 bytes. The
    // expected text needs the s suffix, because a plain literal would end at the first NUL.
    for (const Case& c : {
             Case{"all marked, six letters", records({" 3", "*ORANGE", "*BANANA", "*CHERRY"}),
                  records({"0", "ORANGE", "BANANA", "CHERRY"})},
             {"some marked", records({" 1", "ORANGE", "*BANANA", "CHERRY"}),
              records({"0", "ORANGE", "BANANA", "CHERRY"})},
             // Unmarked records are not written: the fragment stays 4 bytes.
             {"none marked", records({"0", "ORANGE"}) + "LIME", records({"0", "ORANGE"}) + "LIME"},
             // A marked fragment is read with NUL bytes and written whole.
             {"marked fragment", records({" 1", "ORANGE"}) + "*LIME", records({"0", "ORANGE"}) + "LIME\0\0 "s},
             {"count only", records({" 12"}), records({"0"})},
             {"empty", "", records({"0"})},
         }) {
        // FILE6 is written afresh for each case, so no case depends on the one before.
        writeFileBytes("FILE6", c.before);
        host.type("6{Enter}");
        unmarkMenu(program.wordFileMenus);
        expectClearedAndClosed();
        EXPECT_EQ(readFileBytes("FILE6"), c.after) << c.what;
    }
    // The count covers all six rounds: a valid choice makes no sound.
    EXPECT_EQ(tones(), 0);
}

TEST_F(UnmarkEraseTest, UnmarkingAMissingFileLeavesTheCountRecord) {
    host.type("5{Enter}");
    unmarkMenu(program.wordFileMenus);
    expectClearedAndClosed();
    // Unlike erasing, unmarking creates a missing file. What remains is one whole record, a 0 and
    // six spaces.
    EXPECT_EQ(readFileBytes("FILE5"), "0      ");
}

TEST_F(UnmarkEraseTest, AfterUnmarkingEveryWordCanBeDrawnAgain) {
    writeFileBytes("FILE4", records({" 3", "*BEAR", "*LION", "*WOLF"}));
    host.type("4{Enter}");
    unmarkMenu(program.wordFileMenus);
    for (int i = 0; i < 3; ++i) EXPECT_NE(drawSecretWord(program.game, 4), "");
    // Three draws bring back the very bytes the test started with. Had a word been drawn twice,
    // one star would be missing.
    EXPECT_EQ(readFileBytes("FILE4"), records({" 3", "*BEAR", "*LION", "*WOLF"}));
}

TEST_F(UnmarkEraseTest, EraseMenuReasksSilentlyAndWarnsBeforeEveryQuestion) {
    writeFileBytes("FILE4", records({" 1", "*BEAR", "LION"}));
    host.then([&](const Screen& s) {
        expectRows(s, 8,
                   {
                       at(20, "┌─────────────┬────────────┬──────────┐"),
                       at(20, "│             │ ERASE MENU │          │"),
                       at(20, "├───┬─────────┴────────────┴──────────┤"),
                       at(20, "│   │                                 │"),
                       at(20, "│ 3 │   ERASE 3-LETTER WORDS          │"),
                   });
        expectRows(s, 16,
                   {
                       at(20, "│ 7 │   EXIT TO MAIN MENU             │"),
                       at(20, "└───┴─────────────────────────────────┘"),
                   });
        EXPECT_EQ(rowText(s, 20), at(10, "Choice (3, 4, 5, 6, or 7)?"));
    });
    // Two refused answers in a row: the check after them must find only the 0 on the question's
    // row, with the 9 gone.
    host.type("9{Enter}0{Enter}");
    host.then([&](const Screen& s) {
        // Here a wrong choice is asked again without a sound, unlike in the unmark menu.
        EXPECT_EQ(tones(), 0);
        EXPECT_EQ(rowText(s, 20), at(10, "Choice (3, 4, 5, 6, or 7)? 0"));
    });
    host.type("4{Enter}");
    host.then([&](const Screen& s) {
        // The three tones belong to the question itself, so they sound although the choice was
        // valid.
        EXPECT_EQ(tones(), 3);
        EXPECT_EQ(rowText(s, 20), at(10, "Are you SURE you want to erase this file (Y or N)?"));
    });
    host.type("maybe{Enter}");
    host.then([&](const Screen& s) {
        // Asking again sounds the warning again, 3 + 3 = 6. The repeated question goes on the next
        // row at the left edge, while the refused answer stays visible above it.
        EXPECT_EQ(tones(), 6);
        expectRows(s, 20,
                   {
                       at(10, "Are you SURE you want to erase this file (Y or N)? maybe"),
                       "Are you SURE you want to erase this file (Y or N)?",
                   });
    });
    // Either case is accepted.
    host.type("y{Enter}");
    eraseMenu(program.wordFileMenus);
    expectClearedAndClosed();
    // Still 6: accepting the answer adds no tones.
    EXPECT_EQ(tones(), 6);
    EXPECT_EQ(readFileBytes("FILE4"), "0      ");
}

TEST_F(UnmarkEraseTest, EraseAnswersAndTheirFiles) {
    const std::string words = records({" 1", "*BEAR", "LION"});
    struct Case {
        std::string keys;
        std::string after;
    };
    // Only Y changes the file; n, N and the exit leave both the words and the mark. The exit takes
    // a single answer, so it is not followed by the question.
    for (const Case& c : {
             Case{"3{Enter}n{Enter}", words},
             {"3{Enter}N{Enter}", words},
             {"3{Enter}Y{Enter}", records({"0"})},
             {"7{Enter}", words},
         }) {
        // Needed in each round, because the Y case leaves the file without its words.
        writeFileBytes("FILE3", words);
        host.type(c.keys);
        eraseMenu(program.wordFileMenus);
        expectClearedAndClosed();
        EXPECT_EQ(readFileBytes("FILE3"), c.after) << c.keys;
    }
}

TEST_F(UnmarkEraseTest, ErasingThenAddingStartsAtWordNumberOne) {
    writeFileBytes("FILE5", records({" 2", "*APPLE", "*MELON", "PEACH"}));
    host.type("5{Enter}Y{Enter}");
    eraseMenu(program.wordFileMenus);
    host.type("5{Enter}");
    // The file held three words before, so number 1 shows that the numbering starts again from the
    // erased file.
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 5), "Word Number 1 ;  Word?"); });
    host.type("GRAPE{Enter}*{Enter}N{Enter}");
    addWordsMenu(program.wordFileMenus);
    EXPECT_EQ(readFileBytes("FILE5"), records({"0", "GRAPE"}));
}

TEST_F(UnmarkEraseTest, ErasingAMissingFileIsFileNotFoundAndCreatesNothing) {
    host.type("6{Enter}Y{Enter}");
    // Erasing needs an existing file and reports its absence as an error, where unmarking would
    // create one.
    EXPECT_EQ(errorCodeOf([&] { eraseMenu(program.wordFileMenus); }), ErrorCode::FileNotFound);
    EXPECT_FALSE(fileExists("FILE6"));
    // The error leaves the menu by an exception, and the file state must be as clear as after a
    // normal return.
    EXPECT_EQ(program.wordFiles.fd(), -1);
    EXPECT_FALSE(program.wordFiles.staged.has_value());
}

}  // namespace
}  // namespace zeph::testing
