// The printed record of a game: the points at which the board and the rounds
// send their part of it to the printer. Each is called only when the game is
// being recorded.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "game/GameState.h"

namespace zeph {

struct Program;

// Right after the board's screen is cleared: four empty lines.
void recordBoardGap(Program& program);
// After the board's names, heads and separators: the names at their name
// columns, an empty line and the column heads for `playerCount`.
void recordBoardHeading(Program& program, int playerCount, const std::array<std::string, kMaxPlayers>& names,
                        const std::array<int, kMaxPlayers>& nameColumns);
// After the board's rule line: `length` (20, 46 or 73) rule characters.
void recordRuleLine(Program& program, int length);
// After a probe is written on the board: the probe at player p's EVEN or
// ODD column.
void recordProbe(Program& program, int player, std::string_view probe, bool odd);
// After the found message is on the screen, before the key wait.
void recordSolved(Program& program, std::string_view name, std::string_view word, int roundNumber);
// When a round ends, right after the board row moves on.
void recordRoundEnd(Program& program);

}  // namespace zeph
