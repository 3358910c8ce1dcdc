// The game board: names on row 1, EVEN and ODD heads on row 3, the rule line
// on row 4, probes on rows 5 to 22, messages on rows 23 to 25. Three column
// areas 26 columns apart, separated at columns 21 and 47; with two or three
// players each has his own area, a single player uses them one after the
// other as column sets 0, 1 and 2.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

struct GameContext;

constexpr int kFirstProbeRow = 5;
constexpr int kLastProbeRow = 22;

// Where player p's name starts on row 1 for a name of `length` characters:
// centred over his EVEN and ODD heads, halves rounded to the even column.
int nameColumn(int player, int length);
// Where player p's probe goes in column set s: his EVEN or his ODD column.
// The printed record puts it at the column of set 0.
int probeColumn(int player, int columnSet, bool odd);
// The EVEN and ODD heads of row 3 for `playerCount` players, from column 1.
// The printed record has them as they are; the screen draws the separators
// between the areas over them.
std::string_view columnHeads(int playerCount);
// The rule line of row 4 below the heads (code page 437), 20, 46 or 73
// characters; the screen draws crossings over it at the separators.
std::string ruleLine(int playerCount);

// Clears the screen and draws the heading for the game's players; leaves
// the print region at rows 5 to 25.
void drawBoard(GameContext& game);
// One player: draws the heads and separators of column set 1 or 2.
void openColumnSet(GameContext& game, int columnSet);
// One player: blanks column set 0 on the probe rows.
void clearFirstColumnSet(GameContext& game);
// Two or three players: moves the probe rows up by one and prepares row 22.
void scrollBoard(GameContext& game, int playerCount);

}  // namespace zeph
