/*
 * Gives tests of the whole program their starting files, their expected screen rows and their
 * readings of what a run did. The builders for records and tables are free functions returning
 * plain values; the ProgramTest methods write those to disk or take results from the program, the
 * host's last screen and the virtual speaker. Files must be written before the operation that
 * reads them. The constructor also hooks the program's closing of files, so that a test can count
 * the calls.
 */
#include "ProgramFixture.h"

#include <algorithm>

#include "console/TunePlayer.h"
#include "game/Game.h"
#include "host/Cp437.h"

namespace zeph::testing {

std::string rowOf(const std::vector<std::pair<int, std::string>>& pieces) {
    std::string bytes(80, ' ');
    for (const auto& [column, utf8] : pieces) {
        // Converted before placing, so that one byte is one screen column; lengths taken from the
        // UTF-8 text would push the later columns to the right.
        const std::string text = utf8ToCp437(utf8);
        // Pieces are laid down in the order given, so a later one overwrites an earlier one where
        // they overlap.
        bytes.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    bytes.resize(80);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    return cp437ToUtf8(bytes);
}

std::string wordFileBytes(const std::vector<std::string>& words, int usedCount) {
    std::string count = std::to_string(usedCount);
    // Pads to the 7-byte record: 12 becomes "12" and five blanks. Neither the count nor a word may
    // exceed 7 characters, because the subtraction is unsigned.
    std::string bytes = count + std::string(7 - count.size(), ' ');
    for (const std::string& w : words) bytes += w + std::string(7 - w.size(), ' ');
    return bytes;
}

std::string records(std::initializer_list<std::string_view> texts) {
    std::string bytes;
    for (std::string_view t : texts) {
        // Cut first, then padded, so a text of any length yields exactly 7 bytes: "*BEAR" gains
        // two blanks, and an empty text becomes a blank record.
        std::string record(t.substr(0, 7));
        record.resize(7, ' ');
        bytes += record;
    }
    return bytes;
}

TopTenTable emptyTopTen() {
    TopTenTable table;
    for (int i = 0; i < kTopTenEntries; ++i) {
        auto& e = table[static_cast<std::size_t>(i)];
        // Ten places for each length: i = 0 to 9 give 3, i = 10 to 19 give 4.
        e.length = static_cast<std::int16_t>(3 + i / 10);
        e.name = std::string(1, '-');
        e.turns = kEmptyTurns;
    }
    return table;
}

void endedGame(GameContext& game, int wordLength, const std::array<std::string, kMaxPlayers>& names,
               const std::array<std::int16_t, kMaxPlayers>& turns) {
    game.settings.wordLength = static_cast<std::int16_t>(wordLength);
    // Player 1 is index 0. Apart from the word length, just the name and turns are set; everything
    // else in the game keeps its value.
    for (std::size_t p = 0; p < kMaxPlayers; ++p) {
        game.players[p].winnerName = names[p];
        game.players[p].turnsUsed = turns[p];
    }
}

bool isBlank(const Screen& screen) {
    for (int r = 1; r <= 25; ++r) {
        // rowText trims trailing blanks, so an empty string means a row without visible
        // characters, whatever its colours.
        if (!rowText(screen, r).empty()) return false;
    }
    return true;
}

bool blankIn(const Screen& screen, std::uint8_t attr) {
    // Stricter than isBlank: the attribute must match too, so a cleared screen in the wrong colour
    // fails.
    return std::all_of(screen.cells.begin(), screen.cells.end(),
                       [attr](const Cell& c) { return c.ch == ' ' && c.attr == attr; });
}

std::string promptRow(const std::string& name) {
    return rowOf({{10, "│"}, {12, name + ", enter your word (or * to quit): "}, {74, "│"}});
}

// The rows keep their leading blanks but have none at the end, as they are compared with trimmed
// rows. The list is built on the first call and lives until the program ends, so callers may hold
// the reference.
const std::vector<std::string>& menuRows() {
    static const std::vector<std::string> rows{
        "                   ┌─────────────┬───────────┬─────────────┐",
        "                   │             │ MAIN MENU │             │",
        "                   ├───┬─────────┴───────────┴─────────────┤",
        "                   │   │                                   │",
        "                   │ 1 │   PLAY A GAME                     │",
        "                   │ 2 │   ADD WORDS TO DATA FILE          │",
        "                   │ 3 │   UNMARK USED WORDS               │",
        "                   │ 4 │   ERASE ALL WORDS IN A FILE       │",
        "                   │ 5 │   BRIEF INSTRUCTIONS              │",
        "                   │ 6 │   EXIT TO DOS                     │",
        "                   └───┴───────────────────────────────────┘",
    };
    return rows;
}

const std::vector<std::string>& pauseBoxRows() {
    static const std::vector<std::string> rows{
        "         ┌───────────────────────────────────────────────────────────────┐",
        "         │                 Press any key to continue                     │",
        "         └───────────────────────────────────────────────────────────────┘",
    };
    return rows;
}

ProgramTest::ProgramTest() {
    // The hook is replaced, not extended, so it must close the word files itself besides counting.
    // Capturing `this` is sound because the program is a member of the fixture and does not
    // outlive it.
    program.closeOpenFiles = [this](Program& p) {
        ++filesClosed;
        closeFiles(p.wordFiles);
    };
}

std::string at(int column, std::string_view text) {
    // Column 1 adds no blanks, column 12 adds eleven; columns start at 1.
    return std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(text);
}

void ProgramTest::writeWords(int length, const std::vector<std::string>& words, int usedCount) {
    writeFileBytes(wordFileName(length), wordFileBytes(words, usedCount));
}

void ProgramTest::writeTopTen(const TopTenTable& table) { writeFileBytes("TOPTEN", formatTopTen(table)); }

TopTenTable ProgramTest::readTopTen() { return parseTopTen(readFileBytes("TOPTEN")); }

std::string ProgramTest::secret(int player) const {
    std::string word = program.game.players[static_cast<std::size_t>(player - 1)].secretWord;
    while (!word.empty() && word.back() == ' ') word.pop_back();
    return word;
}

void ProgramTest::play() {
    try {
        playGame(program.game);
    } catch (const InputClosed&) {
        // Reports the last screen presented, which shows the prompt the script had no key for, and
        // returns normally so that later checks still run.
        ADD_FAILURE() << "the script ran out; screen:\n" << screenText(host.lastScreen());
    }
}

long ProgramTest::tonesOf(int hz) {
    const auto& played = host.virtualSpeaker().played();
    return std::count_if(played.begin(), played.end(),
                         [hz](const VirtualSpeaker::Played& p) { return p.entry.frequency == hz; });
}

int ProgramTest::tones() {
    int count = 0;
    // Entries with frequency 0 make no sound and are left out.
    for (const auto& p : host.virtualSpeaker().played()) count += p.entry.frequency > 0 ? 1 : 0;
    return count;
}

// A tune is recognised by a note that only it plays: the buzz's three low
// Cs, the victory tune's two As of octave 3.
int ProgramTest::buzzes() { return static_cast<int>(tonesOf(noteFrequency(0, 1))) / 3; }

// Two matching notes make one victory, so a tune cut off after the first counts as none.
int ProgramTest::victories() { return static_cast<int>(tonesOf(noteFrequency(9, 3))) / 2; }

}  // namespace zeph::testing
