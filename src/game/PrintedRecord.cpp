/*
 * Sends a game's record to the printer byte by byte and tracks the column reached. The record
 * operations check the printedRecord setting and wrap their output in printerUnit; the printer
 * operations below them do neither. All text passes through putCharacters, which breaks the lines.
 * The shared column must match the paper, or tabs and breaks go wrong.
 */
#include "game/PrintedRecord.h"

#include "console/Console.h"
#include "game/Board.h"
#include "game/GameContext.h"
#include "host/ErrorTrap.h"

namespace zeph {

namespace {

bool recording(const GameContext& game) { return game.settings.printedRecord; }

// One byte to the port. The column moves only once the byte is out, so a
// fault leaves it where the paper is.
void putByte(GameContext& game, char byte) { game.host.printerWrite(std::string_view(&byte, 1)); }

void lineEnd(GameContext& game) {
    putByte(game, '\r');
    putByte(game, '\n');
    game.printer.column = 0;
}

// A text moves to a new line whole: at column 70, 10 characters still fit and 11 do not. From
// column 0 a longer text is cut after every 80.
void putCharacters(GameContext& game, std::string_view text) {
    PrinterState& printer = game.printer;
    const auto n = static_cast<int>(text.size());
    if (printer.column > 0 && n > kPrinterWidth - printer.column) lineEnd(game);
    for (char byte : text) {
        putByte(game, byte);
        // Control bytes take no column. Without the cast, bytes from 128 up would count as control
        // bytes where char is signed.
        if (static_cast<unsigned char>(byte) < 32) continue;
        if (++printer.column == kPrinterWidth) lineEnd(game);
    }
}

}  // namespace

void printerText(GameContext& game, std::string_view text) { putCharacters(game, text); }

// A text that reaches the 80th character has already ended its line, so an empty line follows it.
void printerLine(GameContext& game, std::string_view text) {
    putCharacters(game, text);
    lineEnd(game);
}

void printerNumber(GameContext& game, int value) { putCharacters(game, numberText(value)); }

void printerTab(GameContext& game, int column) {
    if (column < 1) column = 1;
    // Column 81 gives goal 0, the first column. The goal is at most 79, so the blanks never fill
    // the line and end it.
    const int goal = (column - 1) % kPrinterWidth;
    if (goal < game.printer.column) lineEnd(game);
    putCharacters(game, std::string(static_cast<std::size_t>(goal - game.printer.column), ' '));
}

// Each group passed to printerUnit is one unit of the record: when a fault
// that the player mends stops it part-way, it is sent again from its first
// item, so what of it had reached the paper is printed twice.

void recordBoardGap(GameContext& game) {
    if (!recording(game)) return;
    for (int i = 0; i < 4; ++i) printerUnit(game.errors, [&] { printerLine(game); });
}

void recordBoardHeading(GameContext& game, const std::array<int, kMaxPlayers>& nameColumns, std::string_view heads) {
    if (!recording(game)) return;
    const int playerCount = game.settings.playerCount;
    const auto& names = game.settings.playerNames;
    // The names form one unit because they share a line. If a repeat starts beyond the first
    // name's column, its tab moves to a new line.
    printerUnit(game.errors, [&] {
        for (int p = 1; p <= playerCount; ++p) {
            const auto i = static_cast<std::size_t>(p - 1);
            printerTab(game, nameColumns[i]);
            if (p < playerCount) {
                printerText(game, names[i]);
            } else {
                printerLine(game, names[i]);
            }
        }
    });
    printerUnit(game.errors, [&] { printerLine(game); });
    printerUnit(game.errors, [&] { printerLine(game, heads); });
}

void recordRuleLine(GameContext& game, std::string_view rule) {
    if (!recording(game)) return;
    printerUnit(game.errors, [&] { printerLine(game, rule); });
}

void recordProbe(GameContext& game, int player, std::string_view probe, bool odd) {
    if (!recording(game)) return;
    // The tab is its own unit, so a fault in the probe does not repeat it. The line stays open
    // until a later line end.
    printerUnit(game.errors, [&] { printerTab(game, probeColumn(player, 0, odd)); });
    printerUnit(game.errors, [&] { printerText(game, probe); });
}

void recordSolved(GameContext& game, std::string_view name, std::string_view word, int roundNumber) {
    if (!recording(game)) return;
    // On a started line the first line end finishes it and the second leaves an empty line.
    printerUnit(game.errors, [&] { printerLine(game); });
    printerUnit(game.errors, [&] { printerLine(game); });
    printerUnit(game.errors, [&] {
        printerTab(game, 12);
        printerText(game, name);
    });
    printerUnit(game.errors, [&] { printerText(game, ", great! "); });
    printerUnit(game.errors, [&] { printerText(game, word); });
    printerUnit(game.errors, [&] { printerText(game, " is correct!"); });
    // The number brings its own blanks: 5 prints as "correct! 5  turns", with two blanks after it.
    printerUnit(game.errors, [&] { printerNumber(game, roundNumber); });
    printerUnit(game.errors, [&] { printerLine(game, " turns were used."); });
    printerUnit(game.errors, [&] { printerLine(game); });
}

void recordRoundEnd(GameContext& game) {
    if (!recording(game)) return;
    printerUnit(game.errors, [&] { printerLine(game); });
}

}  // namespace zeph
