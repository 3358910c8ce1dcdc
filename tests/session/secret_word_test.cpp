// The secret word draw on real files: the word handed out, the mark and the
// count written back, and the message when no word is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "ProgramFixture.h"
#include "game/SecretWord.h"
#include "wordfiles/WordFile.h"

namespace zeph::testing {
namespace {

using namespace std::string_literals;

class SecretWordTest : public ProgramTest {
protected:
    // Runs a draw that must find nothing: checks the message and its pause,
    // and that the draw leaves the file as it was.
    void expectUsedUp(int wordLength, const std::string& fileBytes) {
        const std::string name = wordFileName(wordLength);
        bool paused = false;
        const int tonesBefore = tones();
        host.then([&](const Screen& s) {
            paused = true;
            EXPECT_EQ(rowText(s, 10),
                      at(10, "You have used all of the available words of length " + std::to_string(wordLength) + "."));
            // The digit on column 61, the period over the trailing blank.
            EXPECT_EQ(s.at(10, 61).ch, '0' + wordLength);
            EXPECT_EQ(s.at(10, 62).ch, '.');
            EXPECT_EQ(rowText(s, 24),
                      at(10, "│" + std::string(17, ' ') + "Press any key to continue" + std::string(21, ' ') + "│"));
            EXPECT_EQ(tones() - tonesBefore, 3);
            for (int r : {1, 5, 9, 11, 22}) EXPECT_EQ(rowText(s, r), "") << r;
        });
        host.type("x");
        EXPECT_EQ(drawSecretWord(program.game, wordLength), "");
        EXPECT_TRUE(paused);
        EXPECT_EQ(host.keysLeft(), 0u);
        EXPECT_EQ(readFileBytes(name), fileBytes);
        // The pause clears the screen.
        EXPECT_EQ(rowText(program.console.screen(), 10), "");
        EXPECT_EQ(program.wordFiles.fd(), -1);
    }
};

TEST_F(SecretWordTest, NoWordLeftShowsTheMessageAndLeavesTheFile) {
    // Missing: created empty.
    expectUsedUp(4, "");
    // The count record alone.
    writeFileBytes("FILE3", records({"0"}));
    expectUsedUp(3, records({"0"}));
}

TEST_F(SecretWordTest, ACountOfAllTheWordsIsUsedUpEvenWithUnmarkedWords) {
    const std::string bytes = records({" 5", "ANT", "*BEE", "CAT", "*DOG", "EEL"});
    writeFileBytes("FILE3", bytes);
    expectUsedUp(3, bytes);
}

TEST_F(SecretWordTest, TheOnlyUnmarkedWordIsFoundMarkedAndCounted) {
    writeFileBytes("FILE5", records({" 4", "*APPLE", "*BERRY", "MELON", "*PEACH", "*GRAPE"}));
    EXPECT_EQ(drawSecretWord(program.game, 5), "MELON  ");
    EXPECT_EQ(readFileBytes("FILE5"), records({" 5", "*APPLE", "*BERRY", "*MELON", "*PEACH", "*GRAPE"}));
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(tones(), 0);
}

TEST_F(SecretWordTest, ThreeDrawsGiveThreeWordsAndRaiseTheCountByThree) {
    // The count record as unmarking writes it; six-letter words keep every
    // letter behind the mark.
    writeFileBytes("FILE6", records({"0", "ORANGE", "BANANA", "CHERRY", "DAMSON", "LEMONS"}));
    std::set<std::string> drawn;
    for (int player = 1; player <= 3; ++player) {
        std::string word = drawSecretWord(program.game, 6);
        ASSERT_EQ(word.size(), 7u);
        EXPECT_EQ(word[6], ' ');
        drawn.insert(word);
    }
    EXPECT_EQ(drawn.size(), 3u);

    const std::string after = readFileBytes("FILE6");
    ASSERT_EQ(after.size(), 6u * 7);
    EXPECT_EQ(after.substr(0, 7), " 3     ");
    int marked = 0;
    for (int r = 2; r <= 6; ++r) {
        std::string record = after.substr(static_cast<std::size_t>(r - 1) * 7, 7);
        if (record[0] == '*') {
            ++marked;
            EXPECT_TRUE(drawn.count(record.substr(1) + " ")) << record;
        }
    }
    EXPECT_EQ(marked, 3);
}

TEST_F(SecretWordTest, TheCountGoesPastNineAndReadsBack) {
    // Nine of twelve words used.
    std::string bytes = records({" 9"});
    for (int i = 0; i < 12; ++i) {
        std::string word = std::string("W") + static_cast<char>('A' + i) + "X";
        bytes += records({i < 9 ? "*" + word : word});
    }
    writeFileBytes("FILE3", bytes);
    drawSecretWord(program.game, 3);
    EXPECT_EQ(readFileBytes("FILE3").substr(0, 7), " 10    ");
    drawSecretWord(program.game, 3);
    EXPECT_EQ(readFileBytes("FILE3").substr(0, 7), " 11    ");
}

TEST_F(SecretWordTest, ACountBelowTheMarkedWordsStillEnds) {
    // Every word marked though the count says none: the draw gives up.
    const std::string allMarked = records({"0", "*ANT", "*BEE", "*CAT", "*DOG"});
    writeFileBytes("FILE3", allMarked);
    expectUsedUp(3, allMarked);

    // One word left among many marked ones, count 0: it is found.
    std::string bytes = records({"0"});
    for (int i = 0; i < 40; ++i) bytes += records({i == 29 ? "OWL" : "*XYZ"});
    writeFileBytes("FILE3", bytes);
    EXPECT_EQ(drawSecretWord(program.game, 3), "OWL    ");
    std::string expected = bytes;
    expected.replace(0, 7, " 1     ");
    expected.replace(30 * 7, 7, "*OWL   ");
    EXPECT_EQ(readFileBytes("FILE3"), expected);
}

TEST_F(SecretWordTest, TheLastWordOfAFullSizeFileIsFound) {
    // 32,767 records, the count right, one word left near the end: the pass
    // after the missed probes finds it.
    std::string bytes = records({" 32765"});
    for (int r = 2; r <= 32767; ++r) bytes += records({r == 32000 ? "YAK" : "*ZAP"});
    writeFileBytes("FILE3", bytes);
    EXPECT_EQ(drawSecretWord(program.game, 3), "YAK    ");
    const std::string after = readFileBytes("FILE3");
    EXPECT_EQ(after.substr(0, 7), " 32766 ");
    EXPECT_EQ(after.substr(31999 * 7, 7), "*YAK   ");
    EXPECT_EQ(after.size(), bytes.size());
}

TEST_F(SecretWordTest, AFragmentAtTheEndIsARecordThatCanBeDrawn) {
    // Three whole records and 4 bytes: record 4 reads as those bytes and
    // three NUL bytes, and the only unmarked word is there.
    writeFileBytes("FILE3", records({" 2", "*ANT", "*BEE"}) + "GNU ");
    EXPECT_EQ(drawSecretWord(program.game, 3), "GNU \0\0\0"s);
    EXPECT_EQ(readFileBytes("FILE3"), records({" 3", "*ANT", "*BEE"}) + "*GNU \0\0"s);
}

TEST_F(SecretWordTest, EveryDrawIsReseededFromTheTimeOfDay) {
    const std::string fresh = records({"0", "ANT", "BEE", "CAT", "DOG", "EEL", "FOX", "GNU", "HEN"});
    auto drawAt = [&](double seconds) {
        writeFileBytes("FILE3", fresh);
        host.timeOfDayAtStart = seconds;
        return drawSecretWord(program.game, 3);
    };
    // The same moment gives the same word, whatever came before.
    std::set<std::string> atNoon;
    for (int i = 0; i < 5; ++i) {
        atNoon.insert(drawAt(43200.0));
        drawAt(1000.0 + i);
    }
    EXPECT_EQ(atNoon.size(), 1u);
    // Hundredths of a second count.
    std::set<std::string> apart;
    for (int i = 0; i < 20; ++i) apart.insert(drawAt(43200.0 + i * 0.01));
    EXPECT_GT(apart.size(), 4u);
}

TEST_F(SecretWordTest, EachWordIsEquallyLikely) {
    const std::string fresh = records({"0", "ANT", "BEE", "CAT", "DOG", "EEL"});
    std::map<std::string, int> seen;
    const int draws = 1000;
    for (int i = 0; i < draws; ++i) {
        writeFileBytes("FILE3", fresh);
        host.timeOfDayAtStart = 30000.0 + i * 0.37;
        ++seen[drawSecretWord(program.game, 3)];
    }
    ASSERT_EQ(seen.size(), 5u);
    // 200 each expected; the standard deviation is about 13.
    for (const auto& [word, count] : seen) {
        EXPECT_GT(count, 150) << word;
        EXPECT_LT(count, 250) << word;
    }
}

}  // namespace
}  // namespace zeph::testing
