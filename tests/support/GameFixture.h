// A program on the scripted host in a fresh directory, with helpers for
// whole games: word files and a top-ten table written by the test, the rows
// of a screen built from pieces at given columns, and the tunes played.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "game/TopTen.h"
#include "scripted/ScriptedHost.h"
#include "shell/Program.h"

namespace zeph::testing {

// A row as rowText shows it: each UTF-8 piece written at its column over
// blanks, trailing blanks trimmed.
std::string rowOf(const std::vector<std::pair<int, std::string>>& pieces);

// A word file: the count record, then each word padded to 7 bytes.
std::string wordFileBytes(const std::vector<std::string>& words, int usedCount = 0);

// The table a fresh game directory starts with: lengths 3 to 6, every
// place empty (1000 turns, name "-").
TopTenTable emptyTopTen();

// True when every row of the screen is blank.
bool isBlank(const Screen& screen);

// The three message rows around the probe prompt of `name`.
std::string promptRow(const std::string& name);

class GameTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    ScriptedHost host;
    Program program{host};

    void writeWords(int length, const std::vector<std::string>& words, int usedCount = 0);
    void writeTopTen(const TopTenTable& table);
    TopTenTable readTopTen();
    // The secret word of player p (1 to 3) without its trailing blanks.
    std::string secret(int player) const;
    // Runs one game; fails the test if the script runs out first.
    void play();

    int buzzes();
    int victories();
};

}  // namespace zeph::testing
