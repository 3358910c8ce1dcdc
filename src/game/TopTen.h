// The table of the ten best results for each word length, kept in the text
// file TOPTEN: 40 entries of three CR LF lines each (length, name, turns),
// ten per word length 3 to 6, fewest turns first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "game/GameState.h"
#include "host/Error.h"
#include "host/LockedFile.h"

namespace zeph {

struct GameContext;

struct TopTenEntry {
    std::int16_t length = 0;  // shown beside the entry, never changed
    std::string name;
    std::int16_t turns = 0;  // kEmptyTurns or more: an empty place
    bool operator==(const TopTenEntry&) const = default;
};

constexpr int kTopTenEntries = 40;
constexpr int kEmptyTurns = 1000;
using TopTenTable = std::array<TopTenEntry, kTopTenEntries>;

constexpr const char* kTopTenFile = "TOPTEN";
// No line the program writes comes near this; a longer one means the file
// is not a table.
constexpr std::size_t kMaxTopTenLine = 255;
// A file that is damaged (not a table the program could have written) is
// reported as a data-file problem, so the player restores it from a copy.
constexpr ErrorCode kDamagedTopTenError = ErrorCode::PathFileAccessError;

// Reads the 40 entries from the start of `bytes`; what follows them is
// ignored. A file that ends before the 40th entry raises error 62; a number
// line without a number (or beyond 16 bits) and a line longer than
// kMaxTopTenLine raise kDamagedTopTenError.
TopTenTable parseTopTen(std::string_view bytes);
// Empty when parseTopTen reads `bytes`; else what is wrong ("entry 3 is
// damaged", "12 of 40 entries").
std::string topTenProblem(std::string_view bytes);
// The file's bytes for `table`: 120 lines, each ended by CR LF.
std::string formatTopTen(const TopTenTable& table);
// Enters a result in the block of `wordLength`, behind every entry with as
// few turns or fewer; the block's last entry drops out. A result that is not
// better than the whole block changes nothing, nor does one below 1 turn.
void insertResult(TopTenTable& table, int wordLength, std::string_view name, int turns);

// Locks TOPTEN against every other game (telling `wait` while another one
// holds it), reads it, lets `change` work on the table and puts the new table
// in its place (GameFile::replace: beside the locked file, in its directory,
// then renamed over it), so the file always holds either the old or the new
// table. Returns the table as written. Nothing is written when reading fails
// or when the file is larger than a table can be.
TopTenTable changeTopTen(const std::function<void(TopTenTable&)>& change, LockWait* wait = nullptr);

// The end of a game: enters the players of `game.players` who found their
// words (turnsUsed not 0) in the block of the game's word length, rewrites
// TOPTEN and shows the table until a key is pressed. Expects the print region
// at rows 1 to 25; leaves the screen cleared.
void updateTopTen(GameContext& game);

}  // namespace zeph
