// The printed record of a game: the printer's own operations (text, line
// ends, numbers and tabs on an 80-column line) and the points at which the
// board and the rounds send their part of the record to the printer. The
// record operations print only when the game is being recorded
// (GameSettings::printedRecord); otherwise they do nothing.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "game/GameState.h"

namespace zeph {

struct GameContext;

constexpr int kPrinterWidth = 80;

// The printer of the run. The port itself belongs to the host, which opens it
// at the first printed byte and keeps it open to the end of the run.
struct PrinterState {
    // Characters written on the current printer line: 0 at the start of a
    // line, carried from one operation, round and game to the next.
    int column = 0;
};

// Printer operations. Every byte goes to the port as it is produced. A text
// that does not fit on the rest of a started line begins a new one; the 80th
// character of a line ends it at once; a line end is CR LF.
void printerText(GameContext& game, std::string_view text);
// The text, then a line end.
void printerLine(GameContext& game, std::string_view text = {});
// The number text of `value` (" 7 ", "-3 "), like a text.
void printerNumber(GameContext& game, int value);
// Moves on to column `column` (1-based, taken modulo 80, below 1 as 1) with
// blanks; a column behind the current one is reached on a new line.
void printerTab(GameContext& game, int column);

// Right after the board's screen is cleared: four empty lines.
void recordBoardGap(GameContext& game);
// After the board's names, heads and separators: the players' names at
// their name columns, an empty line and the board's column heads.
void recordBoardHeading(GameContext& game, const std::array<int, kMaxPlayers>& nameColumns, std::string_view heads);
// After the board's rule line: the same line, without the crossings.
void recordRuleLine(GameContext& game, std::string_view rule);
// After a probe is written on the board: the probe at player p's EVEN or
// ODD column.
void recordProbe(GameContext& game, int player, std::string_view probe, bool odd);
// After the found message is on the screen, before the key wait.
void recordSolved(GameContext& game, std::string_view name, std::string_view word, int roundNumber);
// When a round ends, right after the board row moves on.
void recordRoundEnd(GameContext& game);

}  // namespace zeph
