// The setup dialog on its own: where each question stands, what is refused
// and what is blanked before asking again, and the settings it leaves.
#include <gtest/gtest.h>

#include "ProgramFixture.h"
#include "game/GameSetup.h"

namespace zeph::testing {
namespace {

class SetupTest : public ProgramTest {
protected:
    // Plays the script queued beforehand, so a test calls this after its last host.type; the
    // checks given to host.then run at their place among the keys. Too few keys end in
    // InputClosed, reported with the last screen, and keys left over mean that the dialog ended
    // sooner than the script expected.
    void run() {
        try {
            runGameSetup(program.game);
        } catch (const InputClosed&) {
            ADD_FAILURE() << "the script ran out; screen:\n" << screenText(host.lastScreen());
        }
        EXPECT_EQ(host.keysLeft(), 0u);
    }
};

const std::string kCountPrompt = "How many players are there (1 to 3)?";

TEST_F(SetupTest, TwoPlayersWithEveryRefusal) {
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 10), rowOf({{10, kCountPrompt}})); });
    // Five zeros are the number 0, below the range.
    host.type("00000{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(buzzes(), 1);
        EXPECT_EQ(rowText(s, 10), rowOf({{10, kCountPrompt}}));  // the entry was blanked
    });
    // The 4 is above the range and buzzes; the 2 is accepted, so the total rises by just one.
    host.type("4{Enter}2{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(buzzes(), 2);
        EXPECT_EQ(rowText(s, 12), rowOf({{10, "Please enter the players' names (stay within brackets):"}}));
        // "Player 1 : [" takes columns 10 to 21, which leaves 22 to 41, exactly 20 columns, before
        // the bracket on 42.
        EXPECT_EQ(rowText(s, 14), rowOf({{10, "Player 1 : ["}, {42, "]"}}));
        EXPECT_EQ(s.cursorRow, 14);
        EXPECT_EQ(s.cursorColumn, 22);
    });
    // 21 characters: refused, the message on the row below.
    host.type("ABCDEFGHIJKLMNOPQRSTU{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(buzzes(), 3);
        // Starting on column 22, the 21st character falls on column 42, so the closing bracket has
        // to be back along with the blanked field.
        EXPECT_EQ(rowText(s, 14), rowOf({{10, "Player 1 : ["}, {42, "]"}}));
        EXPECT_EQ(rowText(s, 15), rowOf({{10, "Name is too long!!! Re-enter!"}}));
    });
    // 18 letters and 3 blanks are 21 as typed, although trimming would shorten them.
    host.type("ABCDEFGHIJKLMNOPQR   {Enter}").then([&](const Screen& s) {
        EXPECT_EQ(buzzes(), 4);
        EXPECT_EQ(rowText(s, 15), rowOf({{10, "Name is too long!!! Re-enter!"}}));
    });
    host.type("mARY   ann{Enter}").then([&](const Screen& s) {
        // The accepted entry stays on the screen as typed; the change of capitals shows in the
        // stored name, checked at the end.
        EXPECT_EQ(rowText(s, 14), rowOf({{10, "Player 1 : [mARY   ann"}, {42, "]"}}));
        EXPECT_EQ(rowText(s, 15), rowOf({{10, "Player 2 : ["}, {42, "]"}}));  // the message is gone
    });
    host.type("McDONALD{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 16), "");
        // The names stand on rows 14 and 15 and row 16 stays blank, so the question comes on 17.
        // It moves with the number of players.
        EXPECT_EQ(rowText(s, 17), rowOf({{10, "What length of word do you want (3 to 6)?"}}));
    });
    host.type("7{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(buzzes(), 5);
        EXPECT_EQ(rowText(s, 17), rowOf({{10, "What length of word do you want (3 to 6)?"}}));
        EXPECT_EQ(rowText(s, 18), "");
    });
    host.type("4{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 19), rowOf({{10, "Do you want a printed record of this game (Y or N)?"}}));
    });
    host.type("yes{Enter}").then([&](const Screen& s) {
        // The answer must be the single letter: "yes" is refused although it begins with one, and
        // the small y after it is accepted.
        EXPECT_EQ(buzzes(), 6);
        EXPECT_EQ(rowText(s, 19), rowOf({{10, "Do you want a printed record of this game (Y or N)?"}}));
    });
    host.type("y{Enter}");
    run();
    EXPECT_TRUE(isBlank(program.console.screen()));
    const GameSettings& g = program.game.settings;
    EXPECT_EQ(g.gamesStarted, 1);
    EXPECT_EQ(g.playerCount, 2);
    // Words get a capital first letter and small letters after it, and the three blanks between
    // them are kept. The same rule turns McDONALD into Mcdonald.
    EXPECT_EQ(g.playerNames[0], "Mary   Ann");
    EXPECT_EQ(g.playerNames[1], "Mcdonald");
    EXPECT_EQ(g.wordLength, 4);
    EXPECT_TRUE(g.printedRecord);
}

TEST_F(SetupTest, OnePlayerNameRowAndEmptyNames) {
    host.type("1{Enter}").then([&](const Screen& s) {
        // A single player is asked on the prompt's own row, without a "Player 1" line. The field
        // runs from column 58 to 77, again 20 columns.
        EXPECT_EQ(rowText(s, 12), rowOf({{10, "Please enter your name (stay within brackets): ["}, {78, "]"}}));
        EXPECT_EQ(s.cursorColumn, 58);
    });
    host.type("ABCDEFGHIJKLMNOPQRSTU{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(buzzes(), 1);
        EXPECT_EQ(rowText(s, 12), rowOf({{10, "Please enter your name (stay within brackets): ["}, {78, "]"}}));
        EXPECT_EQ(rowText(s, 13), rowOf({{10, "Name is too long!!! Re-enter!"}}));
    });
    // Blanks alone are no name: refused and asked again.
    host.type("   {Enter}").then([&](const Screen& s) {
        EXPECT_EQ(buzzes(), 2);
        EXPECT_EQ(rowText(s, 12), rowOf({{10, "Please enter your name (stay within brackets): ["}, {78, "]"}}));
    });
    // Enter alone is refused in the same way as blanks.
    host.type("{Enter}").then([&](const Screen&) { EXPECT_EQ(buzzes(), 3); });
    // Exactly 20 characters are accepted.
    host.type("ABCDEFGHIJ KLMNOPQRS{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 13), "");
        EXPECT_EQ(rowText(s, 16), rowOf({{10, "What length of word do you want (3 to 6)?"}}));
    });
    host.type("3{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 18), rowOf({{10, "Do you want a printed record of this game (Y or N)?"}}));
    });
    host.type("n{Enter}");
    run();
    EXPECT_EQ(program.game.settings.playerNames[0], "Abcdefghij Klmnopqrs");
    EXPECT_FALSE(program.game.settings.printedRecord);
    // Still three: the accepted answers added no buzz.
    EXPECT_EQ(buzzes(), 3);
}

TEST_F(SetupTest, ThreePlayersAskOnRowsFourteenToTwenty) {
    // The third name takes row 16, which pushes the two questions after it to rows 18 and 20, one
    // lower than with two players.
    host.type("3{Enter}a{Enter}b{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 16), rowOf({{10, "Player 3 : ["}, {42, "]"}}));
    });
    host.type("c{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 18), rowOf({{10, "What length of word do you want (3 to 6)?"}}));
    });
    host.type("6{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 20), rowOf({{10, "Do you want a printed record of this game (Y or N)?"}}));
    });
    // The capital letter is accepted too; the test before this one answers with a small n.
    host.type("N{Enter}");
    run();
    EXPECT_EQ(program.game.settings.playerNames[2], "C");
    EXPECT_EQ(program.game.settings.wordLength, 6);
}

}  // namespace
}  // namespace zeph::testing
