// The dialog at the start of every game: players, names, word length and
// the printed record, or the previous game's settings unchanged.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

struct GameContext;

// Longest name accepted, counted as typed (blanks included).
constexpr std::size_t kMaxNameLength = 20;

// Fills the game settings. Entered and left with a cleared screen.
void runGameSetup(GameContext& game);

// A name as the game keeps it: trailing blanks removed, letters lowered, the
// first character and every character after a blank raised.
std::string normaliseName(std::string_view typed);

}  // namespace zeph
