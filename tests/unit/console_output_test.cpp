// Output rules of the console: cursor, pending wrap, print region, scrolling,
// the fit rule, number text and colours.
#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "ErrorCode.h"
#include "host/Error.h"

namespace zeph::testing {
namespace {

using Output = ConsoleTest;

// A number of zero or more has a blank where the minus would stand, so 7 takes three cells and -3
// takes three as well. The last two values are the ends of the signed 16-bit range.
TEST(NumberText, SignDigitsAndTrailingBlank) {
    EXPECT_EQ(numberText(0), " 0 ");
    EXPECT_EQ(numberText(7), " 7 ");
    EXPECT_EQ(numberText(12), " 12 ");
    EXPECT_EQ(numberText(-3), "-3 ");
    EXPECT_EQ(numberText(-32768), "-32768 ");
    EXPECT_EQ(numberText(32767), " 32767 ");
}

// A text ending in column 80 leaves the cursor on its row, reported as column 81, and a line end
// from there goes down one row, not two. So the lines printed on rows 23 and 24 lead to row 25,
// where the last text only leaves the wrap pending. A wrap carried out at once would scroll "top"
// away.
TEST_F(Output, EightyCharactersLeaveThePendingWrapWithoutScrolling) {
    console.setPrintRegion(1, 25);
    console.locate(1, 1);
    console.printLine("top");
    console.locate(23, 1);
    const std::string blanks(80, ' ');
    console.printText("x");  // something to be blanked
    console.locate(23, 1);
    console.printLine(blanks);
    console.printLine(blanks);
    console.printText(blanks);
    EXPECT_EQ(row(1), "top");
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(console.cursorRow(), 25);
    EXPECT_EQ(console.cursorColumn(), 81);
}

// The third text fills row 24 again but has no line end, so its wrap stays pending and the rows
// move up once, not twice.
TEST_F(Output, MessageRowsInTheStartUpRegionScrollOnceAndSpareRow25) {
    // Region rows 1 to 24: the second line end falls on the bottom row.
    console.locate(1, 1);
    fillLines(3);
    // Row 25 can be reached although the region ends at row 24.
    console.locate(25, 1);
    console.printText("row25");
    console.locate(23, 1);
    const std::string blanks(80, ' ');
    console.printLine(blanks);
    console.printLine(blanks);
    console.printText(blanks);
    EXPECT_EQ(row(1), "L2");  // scrolled up by one
    EXPECT_EQ(row(25), "row25");
    EXPECT_EQ(console.cursorRow(), 24);
    EXPECT_EQ(console.cursorColumn(), 81);
}

// The scroll moves rows 6 to 25 up by one, taking "last" and its attribute to row 24, and opens a
// blank row 25. Attributes are background times 16 plus foreground here: 1 and 15 give 0x1F for
// the moved row, 4 and 14 give 0x4E for the new one.
TEST_F(Output, LineEndOnRow25ScrollsTheRegionAndKeepsRowsAbove) {
    console.setColors(15, 1);
    console.locate(1, 1);
    fillLines(4);  // rows 1..4
    // Set only after rows 1 to 4 are filled, which leaves them above the region.
    console.setPrintRegion(5, 25);
    console.locate(5, 1);
    console.printLine("five");
    console.locate(25, 1);
    console.printText("last");
    console.locate(25, 1);
    console.setColors(14, 4);
    console.printLine("");
    EXPECT_EQ(row(4), "L4");  // outside the region: stays
    EXPECT_EQ(row(5), "");    // "five" scrolled away
    expectRows(console.screen(), 24,
               {
                   "last",
                   "",
               });
    EXPECT_EQ(attrAt(25, 1), 0x4E);  // the new row takes the current colours
    EXPECT_EQ(attrAt(24, 1), 0x1F);
    EXPECT_EQ(console.cursorRow(), 25);
    EXPECT_EQ(console.cursorColumn(), 1);
}

// With the region at rows 1 to 24, a line end on row 25 scrolls those rows and puts the cursor on
// row 24, inside the region. Row 25 itself does not move.
TEST_F(Output, Row25BelowTheRegionScrollsTheRegionBottom) {
    console.locate(1, 1);
    console.printText("first");
    console.locate(2, 1);
    console.printText("second");
    console.locate(25, 1);
    console.printText("bottom");
    console.lineEnd();
    EXPECT_EQ(row(1), "second");
    EXPECT_EQ(row(25), "bottom");
    EXPECT_EQ(console.cursorRow(), 24);
    EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(Output, LocateOutsideTheRegionIsIllegalAndKeepsTheCursor) {
    console.setPrintRegion(5, 25);
    console.locate(7, 9);
    struct Case {
        int row, column;
    };
    // Rows 3 and 4 are on the screen but above the region 5 to 25; rows 0 and 26 are off the
    // screen. Columns run from 1 to 80: the 81 reported for a pending wrap cannot be asked for.
    for (Case c : {Case{3, 53}, Case{4, 1}, Case{26, 1}, Case{10, 0}, Case{10, 81}, Case{0, 1}}) {
        EXPECT_EQ(errorCodeOf([&] { console.locate(c.row, c.column); }), ErrorCode::IllegalFunctionCall)
            << c.row << "," << c.column;
    }
    // Checked before the next call, which is accepted and moves the cursor to the last cell.
    EXPECT_EQ(console.cursorRow(), 7);
    EXPECT_EQ(console.cursorColumn(), 9);
    EXPECT_EQ(errorCodeOf([&] { console.locate(25, 80); }), ErrorCode::None);
    // A region needs its top at or above its bottom, and both within rows 1 to 25.
    EXPECT_EQ(errorCodeOf([&] { console.setPrintRegion(6, 5); }), ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(errorCodeOf([&] { console.setPrintRegion(0, 5); }), ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(errorCodeOf([&] { console.setPrintRegion(1, 26); }), ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(errorCodeOf([&] { console.setScreenWidth(40); }), ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(errorCodeOf([&] { console.setScreenWidth(80); }), ErrorCode::None);
}

TEST_F(Output, ClearScreenBlanksTheRegionAndRow25Only) {
    // The wide region lets the line end on row 24 move on to row 25 without scrolling, so L4 is
    // still on row 4 when the region is narrowed below.
    console.setPrintRegion(1, 25);
    console.locate(1, 1);
    fillLines(24);
    console.locate(25, 1);
    console.printText("L25");
    console.setPrintRegion(5, 25);
    console.setColors(15, 1);
    console.clearScreen();
    EXPECT_EQ(row(4), "L4");
    for (int r = 5; r <= 25; ++r) EXPECT_EQ(row(r), "") << r;
    // Cleared cells take the current colours, while row 4 above the region keeps the earlier 0x07.
    EXPECT_EQ(attrAt(5, 1), 0x1F);
    EXPECT_EQ(attrAt(4, 10), 0x07);
    EXPECT_EQ(console.cursorRow(), 5);
    EXPECT_EQ(console.cursorColumn(), 1);
}

// An item that would run past column 80 goes whole to the next row. From column 60, thirty
// characters would end in column 89, so they fill columns 1 to 30 of row 4 and row 3 stays blank.
// From column 51 they end in column 80 and stay.
TEST_F(Output, FitRuleMovesAnItemThatDoesNotFit) {
    const std::string thirty(30, 'x');
    console.locate(3, 60);
    console.printText(thirty);
    EXPECT_EQ(console.cursorRow(), 4);
    EXPECT_EQ(console.cursorColumn(), 31);
    EXPECT_EQ(row(3), "");

    console.locate(6, 51);
    console.printText(thirty);  // ends exactly in column 80
    EXPECT_EQ(console.cursorRow(), 6);
    EXPECT_EQ(console.cursorColumn(), 81);

    console.printText("");  // an empty item never moves
    EXPECT_EQ(console.cursorColumn(), 81);
    console.printText("y");  // from the pending wrap: the next row
    EXPECT_EQ(row(7), "y");

    // The number's trailing blank counts: " 12 " needs 4 cells.
    console.locate(9, 78);
    // From column 78 the four cells would end in column 81, so the number moves to row 10; from
    // column 77 they end in column 80 and it stays on row 11.
    console.printNumber(12);
    EXPECT_EQ(row(10), " 12");
    console.locate(11, 77);
    console.printNumber(12);
    EXPECT_EQ(row(11), std::string(76, ' ') + " 12");
}

// No row can hold such an item, so it is split after every 80 characters. Starting in column 1 it
// is not moved down first: 100 characters give 80 on row 2 and 20 on row 3.
TEST_F(Output, ItemsLongerThanARowWrapFromColumnOne) {
    console.locate(2, 1);
    console.printText(std::string(100, 'a'));
    expectRows(console.screen(), 2,
               {
                   std::string(80, 'a'),
                   std::string(20, 'a'),
               });
    console.locate(5, 10);
    // Row 5 stays blank rather than taking the 71 characters that would fit: 80 go to row 6 and 5
    // to row 7.
    console.printText(std::string(85, 'b'));  // does not fit: next row first
    expectRows(console.screen(), 5,
               {
                   "",
                   std::string(80, 'b'),
                   std::string(5, 'b'),
               });
}

// 89 leaves 9 blanks and so column 10, the same as a count of 9. Both 80 and 0 leave none, and a
// negative count prints none either.
TEST_F(Output, PrintSpacesCountsModulo80WithoutTheFitRule) {
    struct Case {
        int count, column;
    };
    for (Case c : {Case{9, 10}, Case{89, 10}, Case{80, 1}, Case{0, 1}, Case{-5, 1}}) {
        console.locate(2, 1);
        console.printSpaces(c.count);
        EXPECT_EQ(console.cursorColumn(), c.column) << c.count;
    }
    console.locate(2, 75);
    // Six blanks fill columns 75 to 80 and three go to row 3, which leaves column 4. Under the fit
    // rule all nine would have moved down, leaving column 10.
    console.printSpaces(9);  // wraps like characters
    EXPECT_EQ(console.cursorRow(), 3);
    EXPECT_EQ(console.cursorColumn(), 4);
}

// The low four bits hold the foreground, the next three the background modulo 8, and a foreground
// of 16 or more sets the top bit. For 20 on 9 that is 0x80 + 0x10 + 4 = 0x94.
TEST_F(Output, ColoursGiveTheAttributeByte) {
    struct Case {
        int fg, bg;
        int attribute;
    };
    for (Case c : {Case{15, 1, 0x1F}, Case{15, 0, 0x0F}, Case{7, 0, 0x07}, Case{16 + 4, 9, 0x94}, Case{31, 15, 0xFF}}) {
        console.setColors(c.fg, c.bg);
        EXPECT_EQ(console.attribute(), c.attribute) << c.fg << "," << c.bg;
    }
    // Each pair is one step outside the accepted ranges, 0 to 31 for the foreground and 0 to 15
    // for the background.
    for (std::pair<int, int> bad : {std::pair{32, 0}, std::pair{-1, 0}, std::pair{0, 16}, std::pair{0, -1}}) {
        EXPECT_EQ(errorCodeOf([&] { console.setColors(bad.first, bad.second); }), ErrorCode::IllegalFunctionCall);
    }
    // Text already written keeps its attribute.
    console.setColors(15, 1);
    console.locate(1, 1);
    console.printText("a");
    console.setColors(7, 0);
    console.printText("b");
    EXPECT_EQ(attrAt(1, 1), 0x1F);
    EXPECT_EQ(attrAt(1, 2), 0x07);
}

// The first line end goes from row 24 to row 25, the second scrolls, so "a" ends on row 23 and "b"
// on row 24, with the cursor still on row 25.
TEST_F(Output, PlainOutputIgnoresTheRegion) {
    console.setPrintRegion(5, 25);
    console.locate(24, 1);
    console.writePlain("a");
    console.plainLineEnd();
    console.writePlain("b");
    console.plainLineEnd();  // on row 25: the whole screen scrolls
    expectRows(console.screen(), 23,
               {
                   "a",
                   "b",
               });
    EXPECT_EQ(console.cursorRow(), 25);
}

}  // namespace
}  // namespace zeph::testing
