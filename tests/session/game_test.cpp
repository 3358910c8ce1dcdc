// Whole games on the scripted host: the setup dialog, the board, the turns,
// the end of the game and the top-ten table, with the files they leave.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ErrorCode.h"
#include "ProgramFixture.h"
#include "game/Game.h"

namespace zeph::testing {
namespace {

using testing::fileExists;
using testing::readFileBytes;

std::string rule(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "─";
    return text;
}

const std::string kTableHeading = "Length   Name            Turns        Length    Name           Turns";

// Row of the top-ten table for two entries that are still empty.
std::string emptyTableRow(int leftLength, int rightLength) {
    return rowOf({{3, " " + std::to_string(leftLength)},
                  {10, "------"},
                  {27, " --"},
                  {35, "│"},
                  {41, " " + std::to_string(rightLength)},
                  {49, "------"},
                  {65, " --"}});
}

TEST_F(ProgramTest, OnePlayerFindsTheWord) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    host.type("1{Enter}ann{Enter}3{Enter}n{Enter}");
    host.type("CAT{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 1), rowOf({{7, "Ann"}}));
        EXPECT_EQ(rowText(s, 2), "");
        EXPECT_EQ(rowText(s, 3), "EVEN       ODD");
        EXPECT_EQ(rowText(s, 4), rule(20));
        EXPECT_EQ(rowText(s, 5), "CAT");  // no match: EVEN
        EXPECT_EQ(rowText(s, 23), rowOf({{10, "┌" + rule(63) + "┐"}}));
        EXPECT_EQ(rowText(s, 24), promptRow("Ann"));
        EXPECT_EQ(rowText(s, 25), rowOf({{10, "└" + rule(63) + "┘"}}));
    });
    host.type("GOT{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 6), rowOf({{12, "GOT"}}));  // the O matches: ODD
    });
    host.type("dog{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 7), "dog");  // case counts: no match
    });
    host.type("DOG{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 23), "");
        EXPECT_EQ(rowText(s, 24), "Ann, great! DOG is correct! 4  turns were used.");
        EXPECT_EQ(rowText(s, 25), rowOf({{12, "Press any key to continue"}}));
        EXPECT_EQ(rowText(s, 8), "");  // the found word is not written on the board
        EXPECT_EQ(victories(), 1);
    });
    host.type("x").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 1), rowOf({{1, kTableHeading}, {35, "│"}}));
        EXPECT_EQ(rowText(s, 2),
                  rowOf({{3, " 3"}, {10, "Ann"}, {27, " 4"}, {35, "│"}, {41, " 4"}, {49, "------"}, {65, " --"}}));
        EXPECT_EQ(rowText(s, 3), emptyTableRow(3, 4));
        EXPECT_EQ(rowText(s, 11), emptyTableRow(3, 4));
        EXPECT_EQ(rowText(s, 12), rowOf({{1, rule(75)}, {35, "┼"}}));
        EXPECT_EQ(rowText(s, 13), rowOf({{1, kTableHeading}, {35, "│"}}));
        EXPECT_EQ(rowText(s, 14), emptyTableRow(5, 6));
        EXPECT_EQ(rowText(s, 23), emptyTableRow(5, 6));
        EXPECT_EQ(rowText(s, 24), "");
        EXPECT_EQ(rowText(s, 25), rowOf({{27, "Press any key to continue"}}));
    });
    host.type("x");
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_TRUE(isBlank(program.console.screen())) << screenText(program.console.screen());
    EXPECT_EQ(buzzes(), 0);
    EXPECT_EQ(program.game.players[0].turnsUsed, 4);
    EXPECT_EQ(program.game.players[0].winnerName, "Ann");

    EXPECT_EQ(readFileBytes("FILE3"), " 1     *DOG   ");
    TopTenTable expected = emptyTopTen();
    expected[0].name = "Ann";
    expected[0].turns = 4;
    std::string bytes = readFileBytes("TOPTEN");
    EXPECT_EQ(bytes, formatTopTen(expected));
    EXPECT_EQ(bytes.substr(0, 21), std::string(" 3 \r\nAnn\r\n 4 \r\n 3 \r\n-"));
    EXPECT_FALSE(fileExists("TOPTEN.new"));
}

// Probes that match no letter of any secret word: always in the EVEN column.
std::string digits(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(static_cast<std::size_t>(width) - text.size(), '0') + text;
}

TEST_F(ProgramTest, TwoPlayersOneFindsTheOtherGivesUp) {
    writeWords(4, {"BEAR", "LION"});
    writeTopTen(emptyTopTen());
    host.type("2{Enter}JOHN SMITH{Enter}ann-marie o'neil{Enter}4{Enter}N{Enter}");
    const std::string john = "John Smith";
    const std::string ann = "Ann-marie O'neil";
    // The rest depends on the words the draw gave.
    host.then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 1), rowOf({{4, john}, {21, "│"}, {26, ann}}));
        EXPECT_EQ(rowText(s, 3), "EVEN       ODD      │     EVEN       ODD");
        EXPECT_EQ(rowText(s, 4), rowOf({{1, rule(46)}, {21, "┼"}}));
        for (int r : {2, 5, 22}) EXPECT_EQ(rowText(s, r), rowOf({{21, "│"}})) << r;
        EXPECT_EQ(rowText(s, 24), promptRow(john));
        const std::string mine = secret(2);
        host.type("1111{Enter}");                                      // round 1, John
        host.type("2222{Enter}");                                      // round 1, Ann
        host.type("3333{Enter}");                                      // round 2, John
        host.type(mine + "{Enter}").then([&, mine](const Screen& s) {  // round 2, Ann finds hers
            EXPECT_EQ(rowText(s, 24), ann + ", great! " + mine + " is correct! 2  turns were used.");
        });
        host.type("x").then([&](const Screen& s) {
            // Round 3: only John is asked; Ann's column keeps her probe of round 1.
            EXPECT_EQ(rowText(s, 24), promptRow(john));
            EXPECT_EQ(rowText(s, 5), rowOf({{1, "1111"}, {21, "│"}, {27, "2222"}}));
            EXPECT_EQ(rowText(s, 6), rowOf({{1, "3333"}, {21, "│"}}));
        });
        host.type("4444{Enter}").then([&](const Screen& s) {
            EXPECT_EQ(rowText(s, 7), rowOf({{1, "4444"}, {21, "│"}}));
            EXPECT_EQ(rowText(s, 24), promptRow(john));
        });
        host.type("*{Enter}").then([&](const Screen& s) {
            EXPECT_EQ(rowText(s, 23), "");
            EXPECT_EQ(rowText(s, 24), rowOf({{12, "Sorry, " + john + ". Your word was " + secret(1) + "."}}));
            EXPECT_EQ(rowText(s, 25), rowOf({{12, "Press any key to continue"}}));
        });
        host.type("x").then([&](const Screen& s) {
            EXPECT_EQ(rowText(s, 1), rowOf({{1, kTableHeading}, {35, "│"}}));
            EXPECT_EQ(rowText(s, 2),
                      rowOf({{3, " 3"}, {10, "------"}, {27, " --"}, {35, "│"}, {41, " 4"}, {49, ann}, {65, " 2"}}));
        });
        host.type("x");
    });
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_NE(secret(1), secret(2));
    EXPECT_EQ(readFileBytes("FILE4").substr(0, 7), " 2     ");
    EXPECT_EQ(program.game.players[0].turnsUsed, 0);
    TopTenTable expected = emptyTopTen();
    expected[10].name = ann;
    expected[10].turns = 2;
    EXPECT_EQ(readFileBytes("TOPTEN"), formatTopTen(expected));
}

TEST_F(ProgramTest, ThreePlayersScrollFromRound19) {
    writeWords(5, {"APPLE", "BREAD", "CHAIR"});
    writeTopTen(emptyTopTen());
    host.type("3{Enter}a{Enter}b{Enter}c{Enter}5{Enter}n{Enter}");
    const auto probe = [](int round, int player) { return digits(round * 10 + player, 5); };
    const auto probeRow = [&](int round) {
        return rowOf({{1, probe(round, 1)}, {21, "│"}, {27, probe(round, 2)}, {47, "│"}, {53, probe(round, 3)}});
    };
    for (int round = 1; round <= 20; ++round) {
        for (int p = 1; p <= 3; ++p) {
            host.type(probe(round, p) + "{Enter}");
            if (round == 19 && p == 2) {
                host.then([&](const Screen& s) {
                    EXPECT_EQ(rowText(s, 22), rowOf({{1, probe(19, 1)}, {21, "│"}, {27, probe(19, 2)}, {47, "│"}}));
                    EXPECT_EQ(rowText(s, 24), promptRow("C"));
                });
            }
        }
        if (round == 18) {
            host.then([&](const Screen& s) {
                // Round 19, before its first probe: the board has moved up by one row.
                EXPECT_EQ(rowText(s, 1), rowOf({{8, "A"}, {21, "│"}, {34, "B"}, {47, "│"}, {60, "C"}}));
                EXPECT_EQ(rowText(s, 4), rowOf({{1, rule(73)}, {21, "┼"}, {47, "┼"}}));
                for (int r = 5; r <= 21; ++r) EXPECT_EQ(rowText(s, r), probeRow(r - 3)) << r;
                EXPECT_EQ(rowText(s, 22), rowOf({{21, "│"}, {47, "│"}}));
                EXPECT_EQ(rowText(s, 24), promptRow("A"));
            });
        }
    }
    host.then([&](const Screen& s) {
        // Round 21: rounds 4 to 20 on rows 5 to 21, row 22 ready for this round.
        for (int r = 5; r <= 21; ++r) EXPECT_EQ(rowText(s, r), probeRow(r - 1)) << r;
        EXPECT_EQ(rowText(s, 22), rowOf({{21, "│"}, {47, "│"}}));
        EXPECT_EQ(rowText(s, 3), "EVEN       ODD      │     EVEN       ODD      │     EVEN       ODD");
    });
    host.type("*{Enter}x*{Enter}x*{Enter}x");
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 1), rowOf({{1, kTableHeading}, {35, "│"}})); });
    host.type("x");
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(readTopTen(), emptyTopTen());
}

TEST_F(ProgramTest, OnePlayerMovesThroughTheColumnSets) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    host.type("1{Enter}Ann{Enter}3{Enter}n{Enter}");
    // Round r's probe is its number, except round 18, which has the D of DOG.
    const auto probe = [](int round) { return round == 18 ? std::string("DAB") : digits(round, 3); };
    // Each check runs at the prompt of its round, before that round's probe.
    for (int round = 1; round <= 70; ++round) {
        if (round == 18) {
            host.then([&](const Screen& s) {
                EXPECT_EQ(rowText(s, 3), "EVEN       ODD      │     EVEN       ODD      │");
                EXPECT_EQ(rowText(s, 4), rowOf({{1, rule(20)}, {21, "┼" + rule(25)}, {47, "┤"}}));
                for (int r = 1; r <= 22; ++r) {
                    const std::string left = r == 1 ? "      Ann" : r >= 5 && r <= 21 ? probe(r - 4) : "";
                    if (r == 3 || r == 4) continue;
                    EXPECT_EQ(rowText(s, r), rowOf({{1, left}, {21, "│"}, {47, "│"}})) << r;
                }
            });
        }
        if (round == 19) {
            host.then([&](const Screen& s) {
                EXPECT_EQ(rowText(s, 5), rowOf({{1, "001"}, {21, "│"}, {38, "DAB"}, {47, "│"}}));  // one match: ODD
            });
        }
        if (round == 35) {
            host.then([&](const Screen& s) {
                EXPECT_EQ(rowText(s, 3), "EVEN       ODD      │     EVEN       ODD      │     EVEN       ODD");
                EXPECT_EQ(rowText(s, 4), rowOf({{1, rule(20)}, {21, "┼" + rule(25)}, {47, "┼" + rule(25)}}));
                EXPECT_EQ(rowText(s, 21), rowOf({{1, "017"}, {21, "│"}, {27, "034"}, {47, "│"}}));
            });
        }
        if (round == 52) {
            host.then([&](const Screen& s) {
                // Set 0 blanked; sets 1 and 2 keep rounds 18 to 51.
                EXPECT_EQ(rowText(s, 5), rowOf({{21, "│"}, {38, "DAB"}, {47, "│"}, {53, "035"}}));
                EXPECT_EQ(rowText(s, 21), rowOf({{21, "│"}, {27, "034"}, {47, "│"}, {53, "051"}}));
                EXPECT_EQ(rowText(s, 22), rowOf({{21, "│"}, {47, "│"}}));
                EXPECT_EQ(rowText(s, 1), rowOf({{7, "Ann"}, {21, "│"}, {47, "│"}}));
            });
        }
        if (round == 69) {
            host.then([&](const Screen& s) {
                EXPECT_EQ(rowText(s, 5), rowOf({{1, "052"}, {21, "│"}, {38, "DAB"}, {47, "│"}, {53, "035"}}));
                EXPECT_EQ(rowText(s, 21), rowOf({{1, "068"}, {21, "│"}, {27, "034"}, {47, "│"}, {53, "051"}}));
            });
        }
        if (round == 70) {
            host.then([&](const Screen& s) {
                // Set 1 again, not blanked: round 69 stands where round 18 stood, beside the old ODD entry.
                EXPECT_EQ(rowText(s, 5),
                          rowOf({{1, "052"}, {21, "│"}, {27, "069"}, {38, "DAB"}, {47, "│"}, {53, "035"}}));
                EXPECT_EQ(rowText(s, 6), rowOf({{1, "053"}, {21, "│"}, {27, "019"}, {47, "│"}, {53, "036"}}));
            });
            host.type("DOG{Enter}");
            break;
        }
        host.type(probe(round) + "{Enter}");
    }
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 24), "Ann, great! DOG is correct! 70  turns were used."); });
    host.type("x").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 2),
                  rowOf({{3, " 3"}, {10, "Ann"}, {27, " 70"}, {35, "│"}, {41, " 4"}, {49, "------"}, {65, " --"}}));
    });
    host.type("x");
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(readTopTen()[0].turns, 70);
}

TEST_F(ProgramTest, AProbeOfTheWrongLengthIsAskedAgain) {
    writeWords(4, {"BEAR"});
    writeTopTen(emptyTopTen());
    host.type("1{Enter}Ann{Enter}4{Enter}n{Enter}");
    host.type("CAT{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 23), rowOf({{12, "Your word is NOT of length 4"}}));
        EXPECT_EQ(rowText(s, 24), rowOf({{12, "Press any key to continue."}}));
        EXPECT_EQ(rowText(s, 25), "");
        EXPECT_EQ(buzzes(), 1);
    });
    host.type("x").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 24), promptRow("Ann"));
        EXPECT_EQ(rowText(s, 5), "");
    });
    host.type("{Enter}").then([&](const Screen& s) {  // an empty entry is a wrong length too
        EXPECT_EQ(rowText(s, 23), rowOf({{12, "Your word is NOT of length 4"}}));
        EXPECT_EQ(buzzes(), 2);
    });
    host.type("x");
    host.type("BEAN{Enter}").then([&](const Screen& s) {
        // Still round 1: the rejected entries used no turn.
        EXPECT_EQ(rowText(s, 5), rowOf({{12, "BEAN"}}));
        EXPECT_EQ(rowText(s, 6), "");
    });
    // A probe beginning with "*" gives up, whatever follows and whatever its length.
    host.type("*AB{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 24), rowOf({{12, "Sorry, Ann. Your word was BEAR."}}));
    });
    host.type("x").then([&](const Screen& s) { EXPECT_EQ(rowText(s, 1), rowOf({{1, kTableHeading}, {35, "│"}})); });
    host.type("x");
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(buzzes(), 2);
    EXPECT_EQ(program.game.players[0].turnsUsed, 0);
    EXPECT_EQ(readTopTen(), emptyTopTen());
}

// A word file that ends short of its last record's padding (cut by an
// editor, or copied in part) gives that record NUL bytes where the blanks
// were missing, and a draw and an unmarking keep them in the record. The word
// is still the letters before them: typed, it is found, and a player who
// gives up is told it without them.
TEST_F(ProgramTest, AWordReadWithTheNulBytesOfAShortLastRecordIsStillTheWord) {
    writeTopTen(emptyTopTen());
    // As cut short, and as a draw and an unmarking leave it.
    writeFileBytes("FILE4", "0      LARD");
    host.type("1{Enter}ann{Enter}4{Enter}n{Enter}");
    host.type("LARD{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 24), "Ann, great! LARD is correct! 1  turns were used.");
        EXPECT_EQ(rowText(s, 5), "");
    });
    host.type("xx");
    play();
    EXPECT_EQ(program.game.players[0].turnsUsed, 1);

    writeFileBytes("FILE4", std::string("0      LARD\0\0 ", 14));
    host.type("y{Enter}");
    host.type("*{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 24), rowOf({{12, "Sorry, Ann. Your word was LARD."}}));
    });
    host.type("xx");
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
}

TEST_F(ProgramTest, AFailedDrawForPlayerTwoAbandonsTheGame) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    const std::string topTen = readFileBytes("TOPTEN");
    host.type("3{Enter}a{Enter}b{Enter}c{Enter}3{Enter}n{Enter}");
    host.then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 10), rowOf({{10, "You have used all of the available words of length 3."}}));
    });
    host.type("x");
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
    // Player 1's word stays used; no board, no table, TOPTEN untouched.
    EXPECT_EQ(readFileBytes("FILE3"), " 1     *DOG   ");
    EXPECT_EQ(readFileBytes("TOPTEN"), topTen);
    EXPECT_TRUE(isBlank(program.console.screen()));
    EXPECT_EQ(buzzes(), 1);
}

TEST_F(ProgramTest, TheSecondGameMayKeepTheSetUp) {
    writeWords(3, {"DOG", "CAT", "PIG", "COW"});
    writeWords(5, {"APPLE"});
    writeTopTen(emptyTopTen());
    // First game: Ann, three letters, gives up at once.
    host.type("1{Enter}Ann{Enter}3{Enter}n{Enter}*{Enter}xx");
    play();
    EXPECT_EQ(program.game.settings.gamesStarted, 1);

    // Second game: "yes" is refused, "y" keeps everything.
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 10), rowOf({{10, "Same set-up as last game (Y or N)?"}})); });
    host.type("yes{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(buzzes(), 1);
        EXPECT_EQ(rowText(s, 10), rowOf({{10, "Same set-up as last game (Y or N)?"}}));
        EXPECT_EQ(rowText(s, 11), "");
    });
    host.type("y{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 1), rowOf({{7, "Ann"}}));
        EXPECT_EQ(rowText(s, 24), promptRow("Ann"));
    });
    host.type("*{Enter}xx");
    play();
    EXPECT_EQ(program.game.settings.gamesStarted, 2);
    EXPECT_EQ(readFileBytes("FILE3").substr(0, 7), " 2     ");

    // Third game: "n" asks everything again.
    host.type("n{Enter}").then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 10), rowOf({{10, "How many players are there (1 to 3)?"}}));
    });
    host.type("1{Enter}Bob{Enter}5{Enter}n{Enter}APPLE{Enter}xx");
    play();
    EXPECT_EQ(program.game.settings.gamesStarted, 1);
    EXPECT_EQ(program.game.settings.playerNames[0], "Bob");
    EXPECT_EQ(readTopTen()[20].name, "Bob");
    EXPECT_EQ(readTopTen()[20].turns, 1);

    // A fourth game asks the same-set-up question again.
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 10), rowOf({{10, "Same set-up as last game (Y or N)?"}})); });
    host.type("N{Enter}");
    try {
        playGame(program.game);
    } catch (const InputClosed&) {
    }
    EXPECT_EQ(program.game.settings.gamesStarted, 1);
}

TEST_F(ProgramTest, TheRoundAfterTheLastRoundNumberIsAnOverflow) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    const std::string table = readFileBytes("TOPTEN");
    host.type("1{Enter}ann{Enter}3{Enter}n{Enter}");
    for (int round = 1; round <= kLastRoundNumber; ++round) host.type("CAT{Enter}");
    // Were there a round 32768, this would find the word in it.
    host.type("DOG{Enter}xx");
    EXPECT_EQ(errorCodeOf([&] { playGame(program.game); }), ErrorCode::Overflow);
    EXPECT_EQ(host.keysLeft(), 6u);
    EXPECT_EQ(readFileBytes("TOPTEN"), table);
}

}  // namespace
}  // namespace zeph::testing
