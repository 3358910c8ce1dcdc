#include "game/TopTen.h"

#include <fcntl.h>

#include <string>

#include "console/Console.h"
#include "console/FileWaitLine.h"
#include "game/GameContext.h"
#include "host/Cp437.h"
#include "host/Error.h"
#include "host/FileIo.h"
#include "host/LockedFile.h"

namespace zeph {

namespace {

// 120 lines of at most kMaxTopTenLine bytes and their line ends: reading this
// much is enough to find all 40 entries or a line that is too long.
constexpr std::size_t kReadLimit = 3 * kTopTenEntries * (kMaxTopTenLine + 2) + 1;

[[noreturn]] void damaged(ZEPH_HERE_ARGS) { raiseError(kDamagedTopTenError, file, line); }

class LineReader {
public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}

    // The next line up to its CR (or the end of the file); its CR LF is
    // consumed. Reading beyond the last line is "Input past end of file".
    std::string_view line() {
        if (pos_ >= bytes_.size()) raiseError(ErrorCode::InputPastEnd);
        std::size_t end = bytes_.find('\r', pos_);
        if (end == std::string_view::npos) end = bytes_.size();
        if (end - pos_ > kMaxTopTenLine) damaged();
        std::string_view text = bytes_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < bytes_.size()) {
            ++pos_;  // the CR
            if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
        }
        return text;
    }

    // A line holding one number with blanks around it.
    std::int16_t number() {
        std::string_view text = line();
        std::size_t i = 0;
        while (i < text.size() && text[i] == ' ') ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        const std::size_t digitsFrom = i;
        long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i++] - '0');
            if (value > 32768) damaged();
        }
        if (i == digitsFrom) damaged();
        while (i < text.size() && text[i] == ' ') ++i;
        if (i != text.size()) damaged();
        if (negative) value = -value;
        if (value > 32767) damaged();
        return static_cast<std::int16_t>(value);
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

struct EntryColumns {
    int length, name, turns;
};

void showEntry(Console& console, int row, EntryColumns columns, const TopTenEntry& entry) {
    const bool empty = entry.turns >= kEmptyTurns;
    console.locate(row, columns.length);
    console.printNumber(entry.length);
    console.locate(row, columns.name);
    console.printText(empty ? std::string_view("------") : std::string_view(entry.name));
    console.locate(row, columns.turns);
    if (empty) {
        console.printText(" --");
    } else {
        console.printNumber(entry.turns);
    }
}

void showTable(Console& console, const TopTenTable& table) {
    constexpr std::string_view heading = "Length   Name            Turns        Length    Name           Turns";
    const std::string vertical = utf8ToCp437("│");
    std::string rule;
    for (int i = 0; i < 75; ++i) rule += utf8ToCp437("─");

    console.locate(1, 1);
    console.printLine(heading);
    console.locate(12, 1);
    console.printLine(rule);
    console.locate(12, 35);
    console.printText(utf8ToCp437("┼"));
    for (int row = 1; row <= 11; ++row) {
        console.locate(row, 35);
        console.printText(vertical);
    }
    console.locate(13, 1);
    console.printLine(heading);
    for (int row = 13; row <= 23; ++row) {
        console.locate(row, 35);
        console.printText(vertical);
    }
    // Entry k on the left, entry k + 10 on the right: lengths 3 and 4 above,
    // 5 and 6 below.
    for (int k : {1, 21}) {
        const int firstRow = k == 1 ? 2 : 14;
        for (int i = 0; i < 10; ++i) {
            const auto index = static_cast<std::size_t>(k - 1 + i);
            showEntry(console, firstRow + i, {3, 10, 27}, table[index]);
            showEntry(console, firstRow + i, {41, 49, 65}, table[index + 10]);
        }
    }
    console.locate(25, 27);
    console.printText("Press any key to continue");
    console.readKey();
    console.clearScreen();
}

}  // namespace

namespace {

// Reads the table; an error leaves in `error.reason` where it went wrong.
TopTenTable readTable(std::string_view bytes) {
    LineReader reader(bytes);
    TopTenTable table;
    std::size_t entries = 0;
    try {
        for (TopTenEntry& entry : table) {
            entry.length = reader.number();
            entry.name = std::string(reader.line());
            entry.turns = reader.number();
            ++entries;
        }
    } catch (NumberedError& error) {
        error.file = kTopTenFile;
        if (error.code == ErrorCode::InputPastEnd) {
            error.reason = std::to_string(entries) + " of " + std::to_string(kTopTenEntries) + " entries";
        } else {
            error.reason = "entry " + std::to_string(entries + 1) + " is damaged";
        }
        throw;
    }
    return table;
}

}  // namespace

TopTenTable parseTopTen(std::string_view bytes) {
    try {
        return readTable(bytes);
    } catch (NumberedError& error) {
        // And the way out.
        error.reason += "; restore it from data/TOPTEN";
        throw;
    }
}

std::string topTenProblem(std::string_view bytes) {
    try {
        readTable(bytes);
    } catch (const NumberedError& error) {
        return error.reason;
    }
    return {};
}

std::string formatTopTen(const TopTenTable& table) {
    std::string bytes;
    for (const TopTenEntry& entry : table) {
        bytes += numberText(entry.length);
        bytes += "\r\n";
        bytes += entry.name;
        bytes += "\r\n";
        bytes += numberText(entry.turns);
        bytes += "\r\n";
    }
    return bytes;
}

void insertResult(TopTenTable& table, int wordLength, std::string_view name, int turns) {
    // No result is ever better than one turn.
    if (wordLength < 3 || wordLength > 6 || turns < 1) return;
    const auto first = static_cast<std::size_t>(10 * wordLength - 30);
    const std::size_t last = first + 9;
    for (std::size_t j = first; j <= last; ++j) {
        if (table[j].turns <= turns) continue;
        for (std::size_t k = last; k > j; --k) {
            table[k].name = table[k - 1].name;
            table[k].turns = table[k - 1].turns;
        }
        table[j].name = std::string(name);
        table[j].turns = static_cast<std::int16_t>(turns);
        return;
    }
}

TopTenTable changeTopTen(const std::function<void(TopTenTable&)>& change, LockWait* wait) {
    return namingFile(kTopTenFile, [&] {
        // TOPTEN is never created here: a missing table is "File not found".
        GameFile file = openLockedGameFile(kTopTenFile, O_RDWR, false, wait);
        refuseLargerThan(file, kReadLimit, "a table");
        TopTenTable table = parseTopTen(readAll(file.file.get(), kReadLimit));
        change(table);
        // In the directory the locked file lies in.
        file.replace(formatTopTen(table));
        // Closing the old file releases the lock.
        file.file.close();
        return table;
    });
}

void updateTopTen(GameContext& game) {
    Console& console = game.console;
    console.clearScreen();
    FileWaitLine wait(console);
    const TopTenTable table = changeTopTen(
        [&](TopTenTable& t) {
            for (const PlayerState& player : game.players) {
                if (player.turnsUsed != 0)
                    insertResult(t, game.settings.wordLength, player.winnerName, player.turnsUsed);
            }
        },
        &wait);
    showTable(console, table);
}

}  // namespace zeph
