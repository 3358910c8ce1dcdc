// Reading finished entries as numbers and text items.
#include <gtest/gtest.h>

#include "console/EntryParse.h"

namespace zeph {
namespace {

// One row of the table. The value is compared only when the outcome is Ok, so the 0 in the failing
// rows asserts nothing.
struct NumberCase {
    const char* entry;
    EntryOutcome outcome;
    int value;
};

TEST(NumberEntryParse, Table) {
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is checked after
    // rounding, so 32767.4 fits, while 32767.5 becomes 32768 and overflows. Hex digits are taken
    // as a 16-bit pattern, so &HFFFF is -1 and &H10000 is one bit too long. A % suffix refuses a
    // point, an exponent or a value out of range as TypeMismatch, whereas 40000& is still
    // Overflow.
    const NumberCase cases[] = {
        {"  7  ", EntryOutcome::Ok, 7},
        {"", EntryOutcome::Ok, 0},
        {"   ", EntryOutcome::Ok, 0},
        {"\t\n12\n", EntryOutcome::Ok, 12},
        {"2.6", EntryOutcome::Ok, 3},
        {"2.5", EntryOutcome::Ok, 2},
        {"3.5", EntryOutcome::Ok, 4},
        {"-2.5", EntryOutcome::Ok, -2},
        {"-0.5", EntryOutcome::Ok, 0},
        {".5", EntryOutcome::Ok, 0},
        {"1.5", EntryOutcome::Ok, 2},
        {"+42", EntryOutcome::Ok, 42},
        {"-32768", EntryOutcome::Ok, -32768},
        {"32767", EntryOutcome::Ok, 32767},
        {"32767.4", EntryOutcome::Ok, 32767},
        {"32767.5", EntryOutcome::Overflow, 0},
        {"40000", EntryOutcome::Overflow, 0},
        {"-32769", EntryOutcome::Overflow, 0},
        {"1E3", EntryOutcome::Ok, 1000},
        {"1e3", EntryOutcome::Ok, 1000},
        {"25D-1", EntryOutcome::Ok, 2},
        {"1.5E+1", EntryOutcome::Ok, 15},
        {"1E400", EntryOutcome::Overflow, 0},
        {"1E-400", EntryOutcome::Ok, 0},
        {"&H10", EntryOutcome::Ok, 16},
        {"&h1f", EntryOutcome::Ok, 31},
        {"&HFFFF", EntryOutcome::Ok, -1},
        {"&H10000", EntryOutcome::Overflow, 0},
        {"&O17", EntryOutcome::Ok, 15},
        {"&17", EntryOutcome::Ok, 15},
        {"&", EntryOutcome::Ok, 0},
        {"&8", EntryOutcome::Malformed, 0},
        {"&HG", EntryOutcome::Malformed, 0},
        {"-", EntryOutcome::Ok, 0},
        {"5%", EntryOutcome::Ok, 5},
        {"5&", EntryOutcome::Ok, 5},
        {"5.5!", EntryOutcome::Ok, 6},
        {"5.5#", EntryOutcome::Ok, 6},
        {"5.5%", EntryOutcome::TypeMismatch, 0},
        {"5E1%", EntryOutcome::TypeMismatch, 0},
        {"5.5&", EntryOutcome::TypeMismatch, 0},
        {"40000%", EntryOutcome::TypeMismatch, 0},
        {"40000&", EntryOutcome::Overflow, 0},
        {"&HFF%", EntryOutcome::Ok, 255},
        {"1,2", EntryOutcome::Malformed, 0},
        {"7x", EntryOutcome::Malformed, 0},
        {"abc", EntryOutcome::Malformed, 0},
        {"1 2", EntryOutcome::Malformed, 0},
        {"5%%", EntryOutcome::Malformed, 0},
        {"1..2", EntryOutcome::Malformed, 0},
        // No digits at all, whatever parts there are, reads as 0.
        {"E5", EntryOutcome::Ok, 0},
        {"D3", EntryOutcome::Ok, 0},
        {".E5", EntryOutcome::Ok, 0},
        {"+E", EntryOutcome::Ok, 0},
        {"-e-", EntryOutcome::Ok, 0},
        {"&H", EntryOutcome::Ok, 0},
        {"E5%", EntryOutcome::TypeMismatch, 0},
        {"E5x", EntryOutcome::Malformed, 0},
        {"EE", EntryOutcome::Malformed, 0},
    };
    for (const NumberCase& c : cases) {
        NumberEntry n = parseNumberEntry(c.entry);
        // The quotes in the message make blank or empty entries visible when a row fails.
        EXPECT_EQ(n.outcome, c.outcome) << '"' << c.entry << '"';
        if (c.outcome == EntryOutcome::Ok) {
            EXPECT_EQ(n.value, c.value) << '"' << c.entry << '"';
        }
    }
}

TEST(NumberEntryParse, VeryLongDigitRuns) {
    // About 1E200 still fits a double, so the overflow has to come from the 16-bit range check.
    EXPECT_EQ(parseNumberEntry(std::string(200, '9')).outcome, EntryOutcome::Overflow);
    // The fraction lies just below 1 and rounds up to it.
    EXPECT_EQ(parseNumberEntry("0." + std::string(200, '9')).value, 1);
    // These digits make 400 bits. An accumulator that wrapped would end as all ones and could pass
    // for -1, so the excess must be noticed along the way.
    EXPECT_EQ(parseNumberEntry("&H" + std::string(100, 'F')).outcome, EntryOutcome::Overflow);
}

// One row of the text table. The item matters only when ok is true.
struct TextCase {
    const char* entry;
    bool ok;
    const char* item;
};

TEST(TextEntryParse, Table) {
    // Blanks are trimmed outside quotes and kept inside them. A missing closing quote lets the
    // item run to the end. A comma outside quotes, or anything but blanks after the closing quote,
    // refuses the entry. A quote that is not the first character is ordinary text, as in a"b.
    const TextCase cases[] = {
        {"  dog  ", true, "dog"},
        {"\"a, b\"", true, "a, b"},
        {"  \" padded \"  ", true, " padded "},
        {"\"open to the end", true, "open to the end"},
        {"\"\"", true, ""},
        {"", true, ""},
        {"    ", true, ""},
        {"Mary Ann  ", true, "Mary Ann"},
        {"ab,cd", false, ""},
        {"ab,", false, ""},
        {"\"ab\" x", false, ""},
        {"\"ab\",", false, ""},
        {"it's", true, "it's"},
        {"a\"b", true, "a\"b"},
    };
    for (const TextCase& c : cases) {
        TextEntry t = parseTextEntry(c.entry);
        EXPECT_EQ(t.ok, c.ok) << '"' << c.entry << '"';
        if (c.ok) {
            EXPECT_EQ(t.item, c.item) << '"' << c.entry << '"';
        }
    }
}

}  // namespace
}  // namespace zeph
