// The secret word draw at the start of a game.
#pragma once

#include <string>

namespace zeph {

struct GameContext;

// Draws an unused word of `wordLength` (3 to 6) at random, marks it used in
// its word file and raises the file's count. Returns the word's 7-character
// record text as it was before marking, or the empty text after telling the
// player that no word of that length is left.
std::string drawSecretWord(GameContext& game, int wordLength);

}  // namespace zeph
