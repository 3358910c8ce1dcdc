// One whole game: the setup dialog, the secret words, the board, rounds
// until every player has found his word or given up, and the top-ten table.
#pragma once

#include <string_view>

namespace zeph {

struct GameContext;

// Round numbers are 16-bit: the round after this one is "Overflow".
constexpr int kLastRoundNumber = 32767;

// The state of the rounds, for one game.
struct RoundState {
    int roundNumber = 0;  // rounds begun
    int boardRow = 5;     // the row of this round's probes
    int columnSet = 0;    // one player: the column area in use, 0 to 2
};

// Main-menu choice 1. Returns to the menu with the screen cleared.
void playGame(GameContext& game);
// Player p's turn. True when it has finished the last player still in the
// game, which ends it.
bool playTurn(GameContext& game, RoundState& round, int player);
// After the last turn of a round: moves the board on by one row.
void endRound(GameContext& game, RoundState& round);

// The positions 1 to `wordLength` at which both texts hold the same
// character, exactly.
int matchCount(std::string_view secretWord, std::string_view probeWord, int wordLength);

}  // namespace zeph
