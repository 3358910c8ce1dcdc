// The printed record of whole games on the scripted printer: the bytes of the
// paper, line for line, and the printer faults that a player mends.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ErrorCode.h"
#include "ProgramFixture.h"
#include "game/Game.h"
#include "shell/Shell.h"

namespace zeph::testing {
namespace {

const std::string kPaperMessage = "Printer is out of paper; please add paper.";
const std::string kFaultMessage = "Possible printer error; check to see if printer is on-line.";

// One printed line: the text, CR LF.
std::string line(const std::string& text = "") { return text + "\r\n"; }
// Pieces of text at their columns over blanks, as one printed line.
std::string lineOf(const std::vector<std::pair<int, std::string>>& pieces) {
    std::string text;
    for (const auto& [column, piece] : pieces) {
        text.resize(static_cast<std::size_t>(column - 1), ' ');
        text += piece;
    }
    return line(text);
}
std::string blankLines(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += line();
    return bytes;
}
std::string printedRule(int n) { return std::string(static_cast<std::size_t>(n), '\xC4'); }

// The start of a one-player record: four empty lines, the name, an empty
// line, the column heads and the rule line.
std::string onePlayerHeading(const std::string& name, int nameColumn) {
    return blankLines(4) + line(at(nameColumn, name)) + line() + line("EVEN       ODD") + line(printedRule(20));
}

// The found message's line as it stands on the paper when it fits.
std::string foundLine(const std::string& name, const std::string& word, int round) {
    return line(at(12, name) + ", great! " + word + " is correct! " + std::to_string(round) + "  turns were used.");
}

// A whole game under the error trap, as the main menu runs it.
void playTrapped(Program& program) {
    runGuarded(program, [&program] { playGame(program.game); });
}

using PrintedRecord = ProgramTest;

// One player Ann, secret DOG: CAT (even), GOT (odd), DOG found in round 3.
TEST_F(PrintedRecord, OnePlayerGameByteForByte) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    const std::string heading = onePlayerHeading("Ann", 7);
    host.type("1{Enter}ann{Enter}3{Enter}y{Enter}").then([&](const Screen&) {
        // The heading is on the paper before the first probe is asked for.
        EXPECT_EQ(host.printed(), heading);
    });
    host.type("CAT{Enter}").then([&](const Screen&) { EXPECT_EQ(host.printed(), heading + line("CAT")); });
    host.type("GOT{Enter}");
    host.type("DOG{Enter}").then([&](const Screen&) {
        // The found unit is out before the key wait of the found message.
        EXPECT_EQ(host.printed(),
                  heading + line("CAT") + line(at(12, "GOT")) + blankLines(2) + foundLine("Ann", "DOG", 3) + line());
    });
    host.type("x").type("x");
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(host.printed(), "\r\n\r\n\r\n\r\n      Ann\r\n\r\nEVEN       ODD\r\n" + printedRule(20) +
                                  "\r\nCAT\r\n           GOT\r\n\r\n\r\n"
                                  "           Ann, great! DOG is correct! 3  turns were used.\r\n\r\n");
    EXPECT_EQ(program.game.printer.column, 0);
}

TEST_F(PrintedRecord, NothingIsPrintedForARejectedEntryAGiveUpOrTheTable) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    host.type("1{Enter}ann{Enter}3{Enter}Y{Enter}");
    host.type("CA{Enter}x");  // wrong length, asked again
    host.type("CAT{Enter}");  // round 1
    host.type("*{Enter}x");   // round 2: gives up; the round still ends
    host.type("x");           // the table
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(host.printed(), onePlayerHeading("Ann", 7) + line("CAT") + line());
}

TEST_F(PrintedRecord, AGameWithoutRecordPrintsNothing) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    host.type("1{Enter}ann{Enter}3{Enter}n{Enter}CAT{Enter}GOT{Enter}DOG{Enter}xx");
    play();
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(host.printed(), "");
}

// Three players; in round 4 player 2 finds his word after player 1 has
// printed a probe: player 1's line is ended, the found line stands between
// empty lines, player 3's probe follows on a new line.
TEST_F(PrintedRecord, AFoundWordBreaksTheRoundsLine) {
    writeWords(3, {"ANT", "BEE", "COW"});
    writeTopTen(emptyTopTen());
    host.type("3{Enter}al{Enter}bo{Enter}cy{Enter}3{Enter}y{Enter}");
    host.then([&](const Screen&) {
        for (int round = 1; round <= 3; ++round) {
            for (int p = 1; p <= 3; ++p) host.type(std::to_string(round * 100 + 10 + p) + "{Enter}");
        }
        host.type("411{Enter}");
        host.type(secret(2) + "{Enter}x");
        host.type("413{Enter}");
        host.type("*{Enter}x*{Enter}x");  // round 5: players 1 and 3 give up
        host.type("x");
    });
    play();
    EXPECT_EQ(host.keysLeft(), 0u);

    std::string expected = blankLines(4) + lineOf({{8, "Al"}, {34, "Bo"}, {60, "Cy"}}) + line() +
                           line("EVEN       ODD            EVEN       ODD            EVEN       ODD") +
                           line(printedRule(73));
    for (int round = 1; round <= 3; ++round) {
        const std::string r = std::to_string(round);
        expected += lineOf({{1, r + "11"}, {27, r + "12"}, {53, r + "13"}});
    }
    expected += line("411") + line() + foundLine("Bo", secret(2), 4) + line();
    expected += line(at(53, "413"));  // ended by the round's line end
    expected += line();               // round 5 prints no probe
    EXPECT_EQ(host.printed(), expected);
}

// A 20-character name, a 6-letter word: round 100 makes the found pieces end
// exactly on column 80, round 1000 pushes " turns were used." to a new line.
struct LongFoundCase {
    int round;
    std::string tail;  // the paper from the round number on
};
void PrintTo(const LongFoundCase& c, std::ostream* os) { *os << "round " << c.round; }

class LongFoundLine : public ProgramTest, public ::testing::WithParamInterface<LongFoundCase> {};

TEST_P(LongFoundLine, EndsAsTheLineWidthSays) {
    const LongFoundCase& c = GetParam();
    const std::string name = "Abcdefghij Klmnopqrs";
    ASSERT_EQ(name.size(), 20u);
    writeWords(6, {"ORANGE"});
    writeTopTen(emptyTopTen());
    host.type("1{Enter}" + name + "{Enter}6{Enter}y{Enter}");
    for (int round = 1; round < c.round; ++round) host.type("111111{Enter}");
    host.type("ORANGE{Enter}xx");
    play();
    EXPECT_EQ(host.keysLeft(), 0u);

    std::string expected = onePlayerHeading(name, 1);
    for (int round = 1; round < c.round; ++round) expected += line("111111");
    expected += blankLines(2) + at(12, name) + ", great! ORANGE is correct!" + c.tail;
    EXPECT_EQ(host.printed(), expected);
}

INSTANTIATE_TEST_SUITE_P(Rounds, LongFoundLine,
                         ::testing::Values(
                             // Column 80 ends the line at once; the text's own line end
                             // makes an empty line before the one of the last unit.
                             LongFoundCase{100, " 100  turns were used.\r\n\r\n\r\n"},
                             LongFoundCase{1000, " 1000 \r\n turns were used.\r\n\r\n"}),
                         [](const auto& info) { return "round" + std::to_string(info.param.round); });

// Two games of one run through the main menu: the second record follows the
// first on the same paper after its own four empty lines, no page feed.
TEST_F(PrintedRecord, ASecondGameFollowsOnTheSamePaper) {
    writeWords(3, {"DOG", "DOG"});
    writeTopTen(emptyTopTen());
    // Caps Lock is on in the program: lower-case keys arrive as capitals.
    host.type("x");                                           // the title
    host.type("1{Enter}1{Enter}ann{Enter}3{Enter}y{Enter}");  // menu, set-up
    host.type("cat{Enter}dog{Enter}xx");
    host.type("1{Enter}y{Enter}");  // the same set-up, printed record included
    host.type("dog{Enter}xx");
    host.type("6{Enter}");
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_EQ(host.keysLeft(), 0u);

    const std::string first =
        onePlayerHeading("Ann", 7) + line("CAT") + blankLines(2) + foundLine("Ann", "DOG", 2) + line();
    const std::string second = onePlayerHeading("Ann", 7) + blankLines(2) + foundLine("Ann", "DOG", 1) + line();
    EXPECT_EQ(host.printed(), first + second);
}

// A printer fault in the middle of a probe: the message, a key for each
// time the printer fails, the rows blanked, the probe printed again in full
// after the letter that had reached the paper, and the game going on.
struct ProbeFaultCase {
    ErrorCode code;
    const std::string* message;
    int times;
};
void PrintTo(const ProbeFaultCase& c, std::ostream* os) { *os << "code " << errorNumber(c.code) << " x" << c.times; }

class ProbeFault : public ProgramTest, public ::testing::WithParamInterface<ProbeFaultCase> {};

TEST_P(ProbeFault, TheUnitIsPrintedAgainAndTheGameGoesOn) {
    const ProbeFaultCase& c = GetParam();
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    const std::string before = onePlayerHeading("Ann", 7) + line("CAT") + at(12, "G");
    host.failPrinterAt(before.size(), c.code, c.times);  // the O of GOT

    host.type("1{Enter}ann{Enter}3{Enter}y{Enter}CAT{Enter}GOT{Enter}");
    for (int i = 0; i < c.times; ++i) {
        host.then([&](const Screen& s) {
            EXPECT_EQ(rowText(s, 23), *c.message) << screenText(s);
            EXPECT_EQ(rowText(s, 24), "Press any key to continue");
            EXPECT_EQ(rowText(s, 25), "");
            EXPECT_EQ(rowText(s, 6), rowOf({{12, "GOT"}}));  // the board has it already
            EXPECT_EQ(host.printed(), before);
        });
        host.type("k");
    }
    host.then([&](const Screen& s) {
        // Round 3's prompt on a board that is as it was.
        EXPECT_EQ(rowText(s, 5), "CAT");
        EXPECT_EQ(rowText(s, 6), rowOf({{12, "GOT"}}));
        EXPECT_EQ(rowText(s, 7), "");
        EXPECT_EQ(rowText(s, 24), promptRow("Ann"));
        EXPECT_EQ(host.printed(), before + "GOT" + line());
    });
    host.type("DOG{Enter}xx");
    playTrapped(program);
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(host.printed(), before + "GOT" + line() + blankLines(2) + foundLine("Ann", "DOG", 3) + line());
    EXPECT_EQ(readTopTen()[0].name, "Ann");
}

INSTANTIATE_TEST_SUITE_P(Faults, ProbeFault,
                         ::testing::Values(ProbeFaultCase{ErrorCode::OutOfPaper, &kPaperMessage, 1},
                                           ProbeFaultCase{ErrorCode::DeviceFault, &kFaultMessage, 1},
                                           ProbeFaultCase{ErrorCode::OutOfPaper, &kPaperMessage, 3}),
                         [](const auto& info) {
                             return "code" + std::to_string(errorNumber(info.param.code)) + "x" +
                                    std::to_string(info.param.times);
                         });

// A printer fault while the first game's heading prints, with the start-up
// print region: the message rows are blanked without scrolling the name and
// the column heads away, and the board goes on as it was drawn.
TEST_F(PrintedRecord, AFaultInTheFirstHeadingLeavesTheBoardInPlace) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    host.failPrinterAt(blankLines(4).size() + 6, ErrorCode::OutOfPaper);  // the A of Ann
    host.type("1{Enter}ann{Enter}3{Enter}y{Enter}");
    std::string rule;
    for (int i = 0; i < 20; ++i) rule += "─";
    host.then([&](const Screen& s) {
        expectRows(s, 1, {at(7, "Ann"), "", "EVEN       ODD", ""});
        expectRows(s, 23, {kPaperMessage, "Press any key to continue", ""});
    });
    host.type("k");
    host.then([&](const Screen& s) {
        expectRows(s, 1, {at(7, "Ann"), "", "EVEN       ODD", rule});
        EXPECT_EQ(rowText(s, 24), promptRow("Ann"));
    });
    host.type("DOG{Enter}xx");
    playTrapped(program);
    EXPECT_EQ(host.keysLeft(), 0u);
    // The name's unit went again from its tab, which had nothing left to do.
    EXPECT_EQ(host.printed(), onePlayerHeading("Ann", 7) + blankLines(2) + foundLine("Ann", "DOG", 1) + line());
}

// A unit of several items: the found line's tab and name. The blanks and the
// A had reached the paper; the retry's tab lies behind them, so the unit
// starts again on a new line.
TEST_F(PrintedRecord, AUnitOfSeveralItemsIsSentAgainFromItsFirstItem) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    const std::string before = onePlayerHeading("Ann", 7) + blankLines(2) + at(12, "A");
    host.failPrinterAt(before.size(), ErrorCode::OutOfPaper);
    host.type("1{Enter}ann{Enter}3{Enter}y{Enter}DOG{Enter}");
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 23), kPaperMessage); });
    host.type("k");
    host.then([&](const Screen& s) {
        // The found message's key wait comes next.
        EXPECT_EQ(rowText(s, 25), rowOf({{12, "Press any key to continue"}}));
        EXPECT_EQ(host.printed(), before + line() + foundLine("Ann", "DOG", 1) + line());
    });
    host.type("xx");
    playTrapped(program);
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(readTopTen()[0].turns, 1);
}

// A printer that does not answer: no message rows, the standard report, the
// end of the program.
TEST_F(PrintedRecord, DeviceTimeoutEndsTheProgramWithTheStandardReport) {
    writeWords(3, {"DOG"});
    writeTopTen(emptyTopTen());
    host.failPrinterAt(4, ErrorCode::DeviceTimeout);  // the third line of the gap
    host.type("1{Enter}ann{Enter}3{Enter}y{Enter}");
    host.then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 23).rfind("Device timeout in line 0 of module ZEPHORAN at address ", 0), 0u)
            << screenText(s);
        EXPECT_EQ(rowText(s, 25), "Hit any key to return to system");
        EXPECT_EQ(rowText(s, 22), "");
    });
    host.type("k");
    host.type("CAT{Enter}");  // never asked for
    playTrapped(program);
    EXPECT_EQ(host.keysLeft(), 4u);
    EXPECT_EQ(host.printed(), blankLines(2));
    EXPECT_EQ(readTopTen(), emptyTopTen());
}

}  // namespace
}  // namespace zeph::testing
