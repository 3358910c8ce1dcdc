#include "game/Board.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/Console.h"
#include "game/GameContext.h"
#include "game/PrintedRecord.h"
#include "host/Cp437.h"

namespace zeph {

namespace {

constexpr std::string_view kColumnHeads[] = {
    "EVEN       ODD",
    "EVEN       ODD            EVEN       ODD",
    "EVEN       ODD            EVEN       ODD            EVEN       ODD",
};
constexpr int kRuleLengths[] = {20, 46, 73};
constexpr int kSeparators[] = {21, 47};

std::string repeated(std::string_view utf8, int count) {
    const std::string piece = utf8ToCp437(utf8);
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

void putAt(Console& console, int row, int column, std::string_view utf8) {
    console.locate(row, column);
    console.printText(utf8ToCp437(utf8));
}

}  // namespace

int nameColumn(int player, int length) {
    // Twice the exact column (17 - L) / 2 + 26 (p - 1), so halves stay exact.
    const int twice = 17 - length + 52 * (player - 1);
    int column;
    if (twice % 2 == 0) {
        column = twice / 2;
    } else {
        const int below = (twice - 1) / 2;  // twice is odd: this is the floor
        column = below % 2 == 0 ? below : below + 1;
    }
    const int least = player == 1 ? 1 : 26 * (player - 1);
    return std::max(column, least);
}

int probeColumn(int player, int columnSet, bool odd) { return (columnSet + player) * 26 - (odd ? 14 : 25); }

std::string_view columnHeads(int playerCount) { return kColumnHeads[playerCount - 1]; }

std::string ruleLine(int playerCount) { return repeated("─", kRuleLengths[playerCount - 1]); }

void drawBoard(GameContext& game) {
    Console& console = game.console;
    const GameSettings& settings = game.settings;
    const int players = settings.playerCount;

    // The whole screen, so that a printer message on the message rows while
    // the heading prints never scrolls the rows drawn so far away.
    console.setPrintRegion(1, 25);
    console.clearScreen();
    recordBoardGap(game);

    std::array<int, kMaxPlayers> columns{};
    for (int p = 1; p <= players; ++p) {
        const auto i = static_cast<std::size_t>(p - 1);
        columns[i] = nameColumn(p, static_cast<int>(settings.playerNames[i].size()));
    }

    for (int p = 1; p <= players; ++p) {
        const auto i = static_cast<std::size_t>(p - 1);
        console.locate(1, columns[i]);
        console.printLine(settings.playerNames[i]);
    }
    console.printLine();
    const std::string_view heads = columnHeads(players);
    console.printLine(heads);
    for (int row = 1; row <= kLastProbeRow; ++row) {
        for (int s = 0; s < players - 1; ++s) putAt(console, row, kSeparators[s], "│");
    }
    recordBoardHeading(game, columns, heads);

    const std::string rule = ruleLine(players);
    console.locate(4, 1);
    console.printText(rule);
    for (int s = 0; s < players - 1; ++s) putAt(console, 4, kSeparators[s], "┼");
    recordRuleLine(game, rule);

    console.setPrintRegion(kFirstProbeRow, 25);
}

void openColumnSet(GameContext& game, int columnSet) {
    Console& console = game.console;
    // The set's area starts at the separator before it, its heads at its
    // EVEN column.
    const int separator = kSeparators[columnSet - 1];
    // Rows 3 and 4 lie above the board's print region.
    console.setPrintRegion(1, 25);
    console.locate(3, probeColumn(1, columnSet, false));
    console.printText(columnHeads(1));
    if (columnSet == 1) {
        for (int row = 1; row <= kLastProbeRow; ++row) {
            putAt(console, row, kSeparators[0], "│");
            putAt(console, row, kSeparators[1], "│");
        }
    }
    console.locate(4, separator);
    console.printText(repeated("─", 26));
    putAt(console, 4, separator, "┼");
    // Set 2's rule is not there yet: the line ends at the second separator.
    if (columnSet == 1) putAt(console, 4, kSeparators[1], "┤");
    console.setPrintRegion(kFirstProbeRow, 25);
}

void clearFirstColumnSet(GameContext& game) {
    Console& console = game.console;
    for (int row = kFirstProbeRow; row <= kLastProbeRow; ++row) {
        console.locate(row, 1);
        console.printText(std::string(20, ' '));
    }
}

void scrollBoard(GameContext& game, int playerCount) {
    Console& console = game.console;
    // A line end on the region's bottom row scrolls rows 5 to 25 up by one.
    console.locate(25, 1);
    console.printLine();
    const std::string blanks(80, ' ');
    console.locate(kLastProbeRow, 1);
    console.printLine(blanks);
    console.printLine(blanks);
    console.printLine(blanks);
    console.printText(blanks);
    for (int s = 0; s < playerCount - 1; ++s) putAt(console, kLastProbeRow, kSeparators[s], "│");
}

}  // namespace zeph
