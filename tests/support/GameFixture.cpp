/*
 * Prepares the files a whole game reads, runs the game on the scripted host, and turns what it
 * leaves behind into values a test can compare. A test writes its word files and score table
 * first, queues keys on the host, then calls play(). Afterwards it reads the table, the secret
 * words and the speaker's record of tones. Files go by relative names, so they land in the
 * fixture's temporary directory.
 */
#include "GameFixture.h"

#include <algorithm>

#include "console/TunePlayer.h"
#include "game/Game.h"
#include "host/Cp437.h"

namespace zeph::testing {

std::string rowOf(const std::vector<std::pair<int, std::string>>& pieces) {
    std::string bytes(80, ' ');
    for (const auto& [column, utf8] : pieces) {
        // Columns count CP437 bytes, one per cell: "│" takes three bytes in UTF-8 but one here, so
        // a piece at column 74 fills just index 73.
        const std::string text = utf8ToCp437(utf8);
        bytes.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    // A piece that runs past column 80 makes replace() lengthen the string; this cuts it back to
    // the row's width.
    bytes.resize(80);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    return cp437ToUtf8(bytes);
}

std::string wordFileBytes(const std::vector<std::string>& words, int usedCount) {
    std::string count = std::to_string(usedCount);
    std::string bytes = count + std::string(7 - count.size(), ' ');
    for (const std::string& w : words) bytes += w + std::string(7 - w.size(), ' ');
    return bytes;
}

TopTenTable emptyTopTen() {
    TopTenTable table;
    for (int i = 0; i < kTopTenEntries; ++i) {
        auto& e = table[static_cast<std::size_t>(i)];
        // Integer division groups the places by ten: i = 9 still gives length 3, i = 10 gives 4.
        e.length = static_cast<std::int16_t>(3 + i / 10);
        e.name = std::string(1, '-');
        e.turns = kEmptyTurns;
    }
    return table;
}

bool isBlank(const Screen& screen) {
    for (int r = 1; r <= 25; ++r) {
        if (!rowText(screen, r).empty()) return false;
    }
    return true;
}

std::string promptRow(const std::string& name) {
    return rowOf({{10, "│"}, {12, name + ", enter your word (or * to quit): "}, {74, "│"}});
}

void GameTest::writeWords(int length, const std::vector<std::string>& words, int usedCount) {
    testing::writeFileBytes(wordFileName(length), wordFileBytes(words, usedCount));
}

void GameTest::writeTopTen(const TopTenTable& table) { testing::writeFileBytes("TOPTEN", formatTopTen(table)); }

TopTenTable GameTest::readTopTen() { return parseTopTen(testing::readFileBytes("TOPTEN")); }

std::string GameTest::secret(int player) const {
    std::string word = program.game.players[static_cast<std::size_t>(player - 1)].secretWord;
    while (!word.empty() && word.back() == ' ') word.pop_back();
    return word;
}

void GameTest::play() {
    try {
        playGame(program.game);
    } catch (const InputClosed&) {
        // ADD_FAILURE does not throw, so play() returns and the test's later checks still run.
        ADD_FAILURE() << "the script ran out; screen:\n" << screenText(host.lastScreen());
    }
}

// A tune is recognised by a note that only it plays: the buzz's three low
// Cs, the victory tune's two As of octave 3.
int GameTest::buzzes() {
    const auto& played = host.virtualSpeaker().played();
    const int c1 = noteFrequency(0, 1);
    // Three matching notes make one buzz, so six give 2 and an unfinished buzz adds nothing.
    return static_cast<int>(std::count_if(played.begin(), played.end(),
                                          [&](const auto& p) { return p.entry.frequency == c1; })) /
           3;
}

int GameTest::victories() {
    const auto& played = host.virtualSpeaker().played();
    const int a3 = noteFrequency(9, 3);
    return static_cast<int>(std::count_if(played.begin(), played.end(),
                                          [&](const auto& p) { return p.entry.frequency == a3; })) /
           2;
}

}  // namespace zeph::testing
