// The game's records that live for the whole run: the settings of the setup
// dialog and the state of the three players.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zeph {

constexpr int kMaxPlayers = 3;

struct GameSettings {
    std::int16_t playerCount = 0;  // 1 to 3
    // Players 1 to 3 at indexes 0 to 2; only the first playerCount are set.
    std::array<std::string, kMaxPlayers> playerNames;
    std::int16_t wordLength = 0;  // 3 to 6
    bool printedRecord = false;
    // Entries into the setup dialog; back to 1 when a new set-up is made.
    std::int16_t gamesStarted = 0;
};

struct PlayerState {
    std::string secretWord;  // the 7-character record text of the drawn word
    std::string probeWord;   // the last entry
    bool finished = false;
    std::int16_t turnsUsed = 0;  // the round of the find, 0 otherwise
    std::string winnerName;      // the name, copied at the find
};

}  // namespace zeph
