// A whole program on the scripted host in a fresh directory of its own, and
// what the tests read back: its screens as rows, the word files and the
// score table they start from, the files closed and the tunes played.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Rows.h"
#include "TempDir.h"
#include "game/TopTen.h"
#include "scripted/ScriptedHost.h"
#include "shell/Program.h"

namespace zeph::testing {

// A row as rowText shows it: each UTF-8 piece written at its column over
// blanks, trailing blanks trimmed.
std::string rowOf(const std::vector<std::pair<int, std::string>>& pieces);

// `text` as the program wrote it from `column`, with the blanks before.
std::string at(int column, std::string_view text);

// A word file: the count record, then each word padded to 7 bytes.
std::string wordFileBytes(const std::vector<std::string>& words, int usedCount = 0);

// The records of a word file as one byte string: each text cut or padded to 7.
std::string records(std::initializer_list<std::string_view> texts);

// The table a fresh game directory starts with: lengths 3 to 6, every
// place empty (1000 turns, name "-").
TopTenTable emptyTopTen();

// Leaves `game` as a game of `wordLength` ends: player p found his word in
// turns[p] rounds under the name names[p], or did not (0 turns).
void endedGame(GameContext& game, int wordLength, const std::array<std::string, kMaxPlayers>& names,
               const std::array<std::int16_t, kMaxPlayers>& turns);

// True when every row of the screen is blank.
bool isBlank(const Screen& screen);

// Every cell blank in attribute `attr`.
bool blankIn(const Screen& screen, std::uint8_t attr);

// The three message rows around the probe prompt of `name`.
std::string promptRow(const std::string& name);

// The frame and entries of the main menu, rows 8 to 18.
const std::vector<std::string>& menuRows();
inline constexpr const char* kMenuPrompt = "                     Choice (1, 2, 3, 4, 5, or 6)?";
// The pause box of the title and the instructions.
const std::vector<std::string>& pauseBoxRows();

class ProgramTest : public ::testing::Test {
protected:
    TempDir dir;  // the activities work on the files of an empty directory
    ScriptedHost host;
    Program program{host};
    int filesClosed = 0;  // calls of the program's closeOpenFiles

    ProgramTest();

    // Row `r` of the program's own screen (also what ends the run).
    std::string row(int r) const { return rowText(program.console.screen(), r); }
    // Row `r`, and the whole, of the screen last presented.
    std::string shownRow(int r) const { return rowText(host.lastScreen(), r); }
    std::string shown() const { return screenText(host.lastScreen()); }

    void writeWords(int length, const std::vector<std::string>& words, int usedCount = 0);
    void writeTopTen(const TopTenTable& table);
    TopTenTable readTopTen();
    // The secret word of player p (1 to 3) without its trailing blanks.
    std::string secret(int player) const;
    // Runs one game; fails the test if the script runs out first.
    void play();

    // Tones of `hz` ever sent to the speaker.
    long tonesOf(int hz);
    // Sounding tones so far; BuzzTune and WarningTune are three each.
    int tones();
    // Buzz and victory tunes played so far.
    int buzzes();
    int victories();
};

}  // namespace zeph::testing
