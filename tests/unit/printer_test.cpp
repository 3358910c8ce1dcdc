// The printer operations: the column, the fit rule, the line end at column
// 80, tabs and number texts, checked on the bytes that reach the port.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/PrintedRecord.h"
#include "scripted/ScriptedHost.h"
#include "shell/Program.h"

namespace zeph::testing {
namespace {

const std::string kEnd = "\r\n";

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string xs(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

struct PrinterCase {
    const char* name;
    int startColumn;  // reached with that many x before the operation
    std::function<void(GameContext&)> operation;
    std::string bytes;  // after the x of the start
    int column;         // afterwards
};
void PrintTo(const PrinterCase& c, std::ostream* os) { *os << c.name; }

class PrinterOperation : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(PrinterOperation, WritesTheseBytes) {
    const PrinterCase& c = GetParam();
    ScriptedHost host;
    Program program(host);
    printerText(program.game, xs(c.startColumn));
    ASSERT_EQ(program.game.printer.column, c.startColumn);
    c.operation(program.game);
    EXPECT_EQ(host.printed(), xs(c.startColumn) + c.bytes);
    EXPECT_EQ(program.game.printer.column, c.column);
}

void text(GameContext& p, const std::string& t) { printerText(p, t); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterOperation,
    ::testing::Values(
        // Fit rule: a text longer than the rest of a started line begins a new one.
        PrinterCase{"TextTooLongForTheRest", 75, [](GameContext& p) { text(p, "ABCDEF"); }, kEnd + "ABCDEF", 6},
        // Exactly the rest: it fits, and the 80th character ends the line.
        PrinterCase{"TextFillingTheRest", 75, [](GameContext& p) { text(p, "ABCDE"); }, "ABCDE" + kEnd, 0},
        // At column 0 there is no fit rule: a long text runs on, ended at each 80th.
        PrinterCase{"LongTextAtLineStart", 0, [](GameContext& p) { text(p, xs(85)); }, xs(80) + kEnd + xs(5), 5},
        PrinterCase{"EmptyTextNeverEndsALine", 79, [](GameContext& p) { text(p, ""); }, "", 79},
        PrinterCase{"ControlBytesDoNotCount", 78,
                    [](GameContext& p) {
                        text(p, "\a\a");
                        text(p, "AB");
                    },
                    "\a\aAB" + kEnd, 0},
        PrinterCase{"Line", 3, [](GameContext& p) { printerLine(p, "AB"); }, "AB" + kEnd, 0},
        PrinterCase{"EmptyLine", 0, [](GameContext& p) { printerLine(p); }, kEnd, 0},
        // The 80th character's line end and the line's own: an empty line follows.
        PrinterCase{"LineCompletingEighty", 70, [](GameContext& p) { printerLine(p, xs(10)); }, xs(10) + kEnd + kEnd,
                    0},
        PrinterCase{"LineTooLongForTheRest", 78, [](GameContext& p) { printerLine(p, "ABC"); }, kEnd + "ABC" + kEnd, 0},
        PrinterCase{"Number", 2, [](GameContext& p) { printerNumber(p, 7); }, " 7 ", 5},
        PrinterCase{"NegativeNumber", 0, [](GameContext& p) { printerNumber(p, -32768); }, "-32768 ", 7},
        // The number text is one text for the fit rule.
        PrinterCase{"NumberTooLongForTheRest", 76, [](GameContext& p) { printerNumber(p, 1000); }, kEnd + " 1000 ", 6},
        PrinterCase{"NumberFillingTheRest", 77, [](GameContext& p) { printerNumber(p, -3); }, "-3 " + kEnd, 0},
        PrinterCase{"TabForward", 3, [](GameContext& p) { printerTab(p, 12); }, blanks(8), 11},
        PrinterCase{"TabToTheCurrentColumn", 11, [](GameContext& p) { printerTab(p, 12); }, "", 11},
        PrinterCase{"TabBehindEndsTheLine", 14, [](GameContext& p) { printerTab(p, 12); }, kEnd + blanks(11), 11},
        PrinterCase{"TabOneBehind", 12, [](GameContext& p) { printerTab(p, 12); }, kEnd + blanks(11), 11},
        PrinterCase{"TabToColumnOneAtLineStart", 0, [](GameContext& p) { printerTab(p, 1); }, "", 0},
        PrinterCase{"TabToColumnOneMidLine", 3, [](GameContext& p) { printerTab(p, 1); }, kEnd, 0},
        PrinterCase{"TabZeroIsColumnOne", 3, [](GameContext& p) { printerTab(p, 0); }, kEnd, 0},
        PrinterCase{"TabNegativeIsColumnOne", 0, [](GameContext& p) { printerTab(p, -5); }, "", 0},
        PrinterCase{"TabToColumnEighty", 0, [](GameContext& p) { printerTab(p, 80); }, blanks(79), 79},
        PrinterCase{"TabModuloEighty", 0, [](GameContext& p) { printerTab(p, 92); }, blanks(11), 11},
        PrinterCase{"Tab81IsColumnOne", 5, [](GameContext& p) { printerTab(p, 81); }, kEnd, 0}),
    [](const ::testing::TestParamInfo<PrinterCase>& info) { return std::string(info.param.name); });

// The column carries from one operation to the next: two names and a tab
// behind them, as a record heading and a probe line use them.
TEST(PrinterColumn, CarriesAcrossOperations) {
    ScriptedHost host;
    Program program(host);
    printerTab(program.game, 8);
    printerText(program.game, "Al");
    printerTab(program.game, 34);
    printerLine(program.game, "Bo");
    printerTab(program.game, 27);
    printerText(program.game, "1234");
    EXPECT_EQ(host.printed(), blanks(7) + "Al" + blanks(24) + "Bo" + kEnd + blanks(26) + "1234");
    EXPECT_EQ(program.game.printer.column, 30);
}

// A fault stops at the byte that failed: the column counts the bytes that
// reached the paper.
TEST(PrinterColumn, AFaultLeavesTheColumnAtTheFailedByte) {
    ScriptedHost host;
    Program program(host);
    host.failPrinterAt(5, ErrorCode::OutOfPaper);
    printerText(program.game, "AB");
    EXPECT_THROW(printerText(program.game, "CDEFG"), NumberedError);
    EXPECT_EQ(host.printed(), "ABCDE");
    EXPECT_EQ(program.game.printer.column, 5);
}

}  // namespace
}  // namespace zeph::testing
