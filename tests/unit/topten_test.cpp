// The top-ten file's bytes and the entering of results.
#include <gtest/gtest.h>

#include <string>

#include "ErrorCode.h"
#include "ProgramFixture.h"
#include "game/TopTen.h"
#include "host/Error.h"

namespace zeph {
namespace {

using namespace std::string_literals;

ErrorCode errorOf(std::string_view bytes) {
    return testing::errorCodeOf([&] { parseTopTen(bytes); });
}

TEST(TopTenFile, WritesThreeCrLfLinesPerEntry) {
    TopTenTable table = testing::emptyTopTen();
    table[0].name = "Ann";
    table[0].turns = 12;
    table[39].name = "";
    table[39].turns = -5;
    const std::string bytes = formatTopTen(table);
    EXPECT_EQ(bytes.substr(0, 15), "\x20\x33\x20\x0D\x0A\x41\x6E\x6E\x0D\x0A\x20\x31\x32\x20\x0D"s);
    EXPECT_EQ(bytes.substr(bytes.size() - 12), " 6 \r\n\r\n-5 \r\n");
    std::size_t lines = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) lines += bytes[i] == '\r' && bytes[i + 1] == '\n';
    EXPECT_EQ(lines, 120u);
    EXPECT_EQ(parseTopTen(bytes), table);
}

// What follows the first `lines` lines of `bytes`.
std::string afterLines(const std::string& bytes, int lines) {
    std::size_t at = 0;
    for (int i = 0; i < lines; ++i) at = bytes.find("\r\n", at) + 2;
    return bytes.substr(at);
}

TEST(TopTenFile, ReadsNumbersWithBlanksAndNamesWhole) {
    // The first entry written by hand: blanks around the numbers and a name
    // with blanks, a comma and a control byte; lines after the 120th are not read.
    std::string bytes = "   3\r\n  Mary, Ann \x01\r\n12   \r\n" + afterLines(formatTopTen(testing::emptyTopTen()), 3) +
                        "not part of the table\r\n";
    TopTenTable read = parseTopTen(bytes);
    EXPECT_EQ(read[0].length, 3);
    EXPECT_EQ(read[0].name, "  Mary, Ann \x01");
    EXPECT_EQ(read[0].turns, 12);
    EXPECT_EQ(afterLines(formatTopTen(read), 3), afterLines(formatTopTen(testing::emptyTopTen()), 3));
    // The last line may lack its line end.
    std::string plain = formatTopTen(testing::emptyTopTen());
    plain.resize(plain.size() - 2);
    EXPECT_EQ(parseTopTen(plain), testing::emptyTopTen());
}

TEST(TopTenFile, ShortAndDamagedFilesRaiseErrors) {
    const std::string good = formatTopTen(testing::emptyTopTen());
    const std::size_t lastLine = good.rfind("\r\n", good.size() - 3) + 2;
    EXPECT_EQ(errorOf(""), ErrorCode::InputPastEnd);
    EXPECT_EQ(errorOf(good.substr(0, lastLine)), ErrorCode::InputPastEnd);  // 39 entries and a name
    EXPECT_EQ(errorOf(good.substr(0, good.size() / 2)), ErrorCode::InputPastEnd);

    const std::string rest = good.substr(good.find("\r\n") + 2);  // everything after the first number line
    for (std::string numberLine : {"\r\n"s, "   \r\n"s, "x3\r\n"s, " 3 x\r\n"s, " 3,4\r\n"s, " 3.5\r\n"s, " 40000\r\n"s,
                                   "-32769\r\n"s, " - 3\r\n"s, "\t3\r\n"s}) {
        EXPECT_EQ(errorOf(numberLine + rest), kDamagedTopTenError) << numberLine;
    }
    EXPECT_EQ(errorOf("-32768\r\n" + rest), ErrorCode::None);

    // The error says where the table went wrong and how to mend it.
    std::size_t tenEntries = 0;
    for (int line = 0; line < 30; ++line) tenEntries = good.find("\r\n", tenEntries) + 2;
    struct Case {
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"", "0 of 40 entries; restore it from data/TOPTEN"},
        {good.substr(0, tenEntries), "10 of 40 entries; restore it from data/TOPTEN"},
        {good.substr(0, lastLine), "39 of 40 entries; restore it from data/TOPTEN"},
        {good.substr(0, tenEntries) + "x\r\n" + good.substr(tenEntries + 5),
         "entry 11 is damaged; restore it from data/TOPTEN"},
    };
    for (const Case& c : cases) {
        try {
            parseTopTen(c.bytes);
            ADD_FAILURE() << "no error for " << c.reason;
        } catch (const NumberedError& e) {
            EXPECT_EQ(e.file, "TOPTEN");
            EXPECT_EQ(e.reason, c.reason);
        }
        // An import is refused with the same reason, without the way out.
        EXPECT_EQ(topTenProblem(c.bytes) + "; restore it from data/TOPTEN", c.reason);
    }
    EXPECT_EQ(topTenProblem(good), "");

    // A name line of 255 bytes is read; 256 bytes are not a table.
    std::string withName = good;
    const std::size_t nameAt = good.find("\r\n") + 2;
    withName.replace(nameAt, 1, std::string(255, 'n'));
    EXPECT_EQ(parseTopTen(withName)[0].name, std::string(255, 'n'));
    withName.insert(nameAt, "n");
    EXPECT_EQ(errorOf(withName), kDamagedTopTenError);
}

// The block of word length 5 holding 4, 6 and 9 turns and seven empty places.
TopTenTable blockOfFive() {
    TopTenTable table = testing::emptyTopTen();
    const char* names[] = {"Four", "Six", "Nine"};
    const std::int16_t turns[] = {4, 6, 9};
    for (std::size_t i = 0; i < 3; ++i) {
        table[20 + i].name = names[i];
        table[20 + i].turns = turns[i];
    }
    return table;
}

std::vector<std::pair<std::string, int>> blockOf(const TopTenTable& table, int wordLength) {
    std::vector<std::pair<std::string, int>> block;
    for (int i = 0; i < 10; ++i) {
        const auto& e = table[static_cast<std::size_t>(10 * wordLength - 30 + i)];
        block.emplace_back(e.name, e.turns);
    }
    return block;
}

TEST(TopTenInsert, BehindEqualResultsAndAheadOfGreaterOnes) {
    using Block = std::vector<std::pair<std::string, int>>;
    const auto empties = [](int n) { return Block(static_cast<std::size_t>(n), {"-", kEmptyTurns}); };
    const auto join = [](Block a, const Block& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    TopTenTable t = blockOfFive();
    insertResult(t, 5, "Ann", 7);
    EXPECT_EQ(blockOf(t, 5), join({{"Four", 4}, {"Six", 6}, {"Ann", 7}, {"Nine", 9}}, empties(6)));

    t = blockOfFive();
    insertResult(t, 5, "Ann", 6);
    EXPECT_EQ(blockOf(t, 5), join({{"Four", 4}, {"Six", 6}, {"Ann", 6}, {"Nine", 9}}, empties(6)));

    // Two players of one game with 6 turns: in player order, both behind the old 6.
    t = blockOfFive();
    insertResult(t, 5, "Ann", 6);
    insertResult(t, 5, "Bob", 6);
    EXPECT_EQ(blockOf(t, 5), join({{"Four", 4}, {"Six", 6}, {"Ann", 6}, {"Bob", 6}, {"Nine", 9}}, empties(5)));

    // 1000 turns or more: only ahead of a greater value.
    t = blockOfFive();
    insertResult(t, 5, "Slow", 1000);
    EXPECT_EQ(blockOf(t, 5), blockOf(blockOfFive(), 5));
    t[29].turns = 1200;
    insertResult(t, 5, "Slow", 1100);
    EXPECT_EQ(t[29].name, "Slow");
    EXPECT_EQ(t[29].turns, 1100);

    // The other blocks and every length field stay as they were.
    t = blockOfFive();
    insertResult(t, 5, "Ann", 1);
    for (int i = 0; i < kTopTenEntries; ++i) {
        EXPECT_EQ(t[static_cast<std::size_t>(i)].length, 3 + i / 10);
        if (i < 20 || i >= 30) {
            EXPECT_EQ(t[static_cast<std::size_t>(i)], testing::emptyTopTen()[static_cast<std::size_t>(i)]);
        }
    }
}

TEST(TopTenInsert, AFullBlockOfBetterResultsIsUnchanged) {
    TopTenTable t = testing::emptyTopTen();
    for (int i = 0; i < 10; ++i) {
        t[static_cast<std::size_t>(10 + i)].name = std::string(1, 'P') + std::to_string(i);
        t[static_cast<std::size_t>(10 + i)].turns = static_cast<std::int16_t>(i < 5 ? 3 : 8);
    }
    const TopTenTable before = t;
    insertResult(t, 4, "Ann", 8);
    EXPECT_EQ(t, before);
    // One turn better than the last place: the 8 of the last place drops out.
    insertResult(t, 4, "Ann", 7);
    EXPECT_EQ(t[15].name, "Ann");
    EXPECT_EQ(t[19].name, "P8");
}

TEST(TopTenInsert, NoResultBelowOneTurnIsEntered) {
    for (int turns : {0, -1, -32768}) {
        TopTenTable t = blockOfFive();
        insertResult(t, 5, "Ann", turns);
        EXPECT_EQ(t, blockOfFive()) << turns;
    }
}

}  // namespace
}  // namespace zeph
