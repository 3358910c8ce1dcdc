// The game's small rules: where names and probes stand, how names are
// normalised, how probes are matched.
#include <gtest/gtest.h>

#include "game/Board.h"
#include "game/Game.h"
#include "game/GameSetup.h"

namespace zeph {
namespace {

TEST(NameColumn, EveryLengthForEveryPlayer) {
    // The player 1 column for lengths 0 to 20; players 2 and 3 are 26 and 52
    // further on, except where player 1's least column 1 applies.
    const int player1[21] = {8, 8, 8, 7, 6, 6, 6, 5, 4, 4, 4, 3, 2, 2, 2, 1, 1, 1, 1, 1, 1};
    for (int length = 0; length <= 20; ++length) {
        const int expected = player1[length];
        const int shifted = length >= 16 ? 0 : expected;  // 16 to 20 sit on the area's first column
        EXPECT_EQ(nameColumn(1, length), expected) << length;
        EXPECT_EQ(nameColumn(2, length), length >= 16 ? 26 : shifted + 26) << length;
        EXPECT_EQ(nameColumn(3, length), length >= 16 ? 52 : shifted + 52) << length;
    }
}

TEST(ProbeColumn, EvenAndOddForEachArea) {
    struct Case {
        int player, set, even, odd;
    };
    for (Case c : {Case{1, 0, 1, 12}, {2, 0, 27, 38}, {3, 0, 53, 64}, {1, 1, 27, 38}, {1, 2, 53, 64}}) {
        EXPECT_EQ(probeColumn(c.player, c.set, false), c.even) << c.player << "/" << c.set;
        EXPECT_EQ(probeColumn(c.player, c.set, true), c.odd) << c.player << "/" << c.set;
    }
}

TEST(NormaliseName, CasesAndBlanks) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    for (Case c : {Case{"mARY   ann", "Mary   Ann"},
                   {"McDONALD", "Mcdonald"},
                   {"JOHN SMITH", "John Smith"},
                   {"ann-marie o'neil", "Ann-marie O'neil"},
                   {"  bob", "  Bob"},
                   {"eve   ", "Eve"},
                   {"   ", ""},
                   {"", ""},
                   {"1st place", "1st Place"},
                   {"\x84rger \x94l", "\x84rger \x94l"}}) {  // only A to Z and a to z change case
        EXPECT_EQ(normaliseName(c.typed), c.kept) << c.typed;
    }
}

TEST(MatchCount, PositionsHoldingTheSameCharacter) {
    struct Case {
        const char* secret;
        const char* probe;
        int length;
        int count;
    };
    for (Case c : {Case{"DOG    ", "GOT", 3, 1},
                   {"DOG    ", "CAT", 3, 0},
                   {"DOG    ", "DOG", 3, 3},
                   {"DOG    ", "dog", 3, 0},
                   {"DOG    ", "DOT", 3, 2},
                   {"BEAR   ", "BEER", 4, 3},
                   {"A1-B   ", "A1-B", 4, 4},
                   {"CHAIRS ", "HAIRSC", 6, 0},
                   {"CHAIRS ", "CHAIRS", 6, 6}}) {
        EXPECT_EQ(matchCount(c.secret, c.probe, c.length), c.count) << c.secret << " " << c.probe;
    }
}

}  // namespace
}  // namespace zeph
