// The whole program on the scripted host: a small random game directory
// (word files, TOPTEN, links planted at names the game writes) and random
// keys. After every run the directory must still hold whole word records
// whose count is no lower than their marks, a TOPTEN of 40 entries that is
// still a regular file, nothing the game left behind, and nothing changed
// outside it; and no file may be left open.
//
// Input: byte 0 flags which word files exist (bits 0-3), what TOPTEN is
// (bits 4-5: a fresh table, a table with results, missing, cut short), a
// link planted at TOPTEN.new (bit 6) and a dangling link in place of a
// missing word file (bit 7). Then three bytes for each word file present
// (number of words, marked words, count and choice of words) and one byte
// for the dangling link's word length. Every further byte is a key.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "game/TopTen.h"
#include "host/Error.h"
#include "scripted/ScriptedHost.h"
#include "shell/Program.h"
#include "shell/Shell.h"
#include "wordfiles/WordFile.h"

namespace fs = std::filesystem;

namespace {

using zeph::fuzz::check;
using zeph::fuzz::readBytes;
using zeph::fuzz::removeScratch;
using zeph::fuzz::writeBytes;

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Names and contents of a directory's entries, links as their targets.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else {
            entries[name] = readBytes(entry.path());
        }
    }
    return entries;
}

constexpr std::array<std::array<const char*, 8>, 4> kWords{{
    {"DOG", "CAT", "SUN", "ANT", "OWL", "FIG", "JAM", "ZIP"},
    {"BEAR", "LION", "WOLF", "DUSK", "COLD", "WARM", "ABLE", "FROG"},
    {"APPLE", "BREAD", "CRANE", "DRIFT", "EAGLE", "FLAME", "GRAPE", "HONEY"},
    {"ORANGE", "BANANA", "CHERRY", "DAMSON", "FENNEL", "GINGER", "LEMONS", "MANGOS"},
}};

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
};

std::string wordFile(int length, Reader& in) {
    const int words = in.next() % 8;
    const std::uint8_t marks = in.next();
    const std::uint8_t mixed = in.next();
    std::string bytes = zeph::countRecord(mixed % 10);
    for (int i = 0; i < words; ++i) {
        std::string word = kWords[static_cast<std::size_t>(length - 3)][static_cast<std::size_t>((mixed / 10 + i) % 8)];
        std::string record = zeph::recordText(word);
        if (marks & (1u << i)) record = zeph::markedForm(record);
        bytes += record;
    }
    return bytes;
}

std::string topTen(int kind) {
    zeph::TopTenTable table;
    for (int i = 0; i < zeph::kTopTenEntries; ++i) {
        auto& e = table[static_cast<std::size_t>(i)];
        e.length = static_cast<std::int16_t>(3 + i / 10);
        e.name = std::string(1, '-');
        e.turns = zeph::kEmptyTurns;
    }
    if (kind == 1) {
        for (int i = 0; i < zeph::kTopTenEntries; i += 10)
            table[static_cast<std::size_t>(i)] = {table[static_cast<std::size_t>(i)].length, "Zed", 4};
    }
    std::string bytes = zeph::formatTopTen(table);
    if (kind == 3) bytes.resize(bytes.size() / 2);
    return bytes;
}

zeph::Key keyFromByte(std::uint8_t byte) {
    using zeph::Key;
    using zeph::KeyName;
    static constexpr KeyName kNamed[] = {
        KeyName::Enter, KeyName::Enter,   KeyName::Enter, KeyName::Enter, KeyName::Backspace, KeyName::Esc,
        KeyName::Left,  KeyName::Right,   KeyName::Home,  KeyName::End,   KeyName::Del,       KeyName::Ins,
        KeyName::Tab,   KeyName::CtrlEnd, KeyName::F1,    KeyName::Break,
    };
    static constexpr char kUseful[] = "0123456789YNyn* ";
    if (byte < 0x10) return Key::named(kNamed[byte]);
    if (byte < 0x20) return Key::character(static_cast<std::uint8_t>(kUseful[byte - 0x10]));
    return Key::character(byte);
}

bool wordFileIsSound(const std::string& bytes) {
    if (bytes.size() % zeph::kRecordLength != 0) return false;
    int marks = 0;
    for (std::size_t at = zeph::kRecordLength; at < bytes.size(); at += zeph::kRecordLength) {
        marks += zeph::isMarked(bytes.substr(at, 1)) ? 1 : 0;
    }
    return bytes.empty() || zeph::countValue(bytes.substr(0, zeph::kRecordLength)) >= marks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& scratch = zeph::fuzz::scratch();
    const fs::path game = scratch / "game";
    const fs::path outside = scratch / "outside";
    removeScratch();
    fs::create_directories(game);
    fs::create_directories(outside);
    writeBytes(outside / "victim", "not the game's\n");

    Reader in{data, size};
    const std::uint8_t flags = in.next();
    std::map<std::string, bool> soundBefore;
    for (int length = 3; length <= 6; ++length) {
        if ((flags & (1u << (length - 3))) == 0) continue;
        const std::string bytes = wordFile(length, in);
        writeBytes(game / zeph::wordFileName(length), bytes);
        soundBefore[zeph::wordFileName(length)] = wordFileIsSound(bytes);
    }
    const int topTenKind = (flags >> 4) & 3;
    if (topTenKind != 2) writeBytes(game / "TOPTEN", topTen(topTenKind));
    if (flags & 0x40) fs::create_symlink(outside / "victim", game / "TOPTEN.new");
    const std::string dangling = zeph::wordFileName(3 + in.next() % 4);
    if ((flags & 0x80) && !fs::exists(game / dangling)) fs::create_symlink(outside / "missing", game / dangling);

    zeph::ScriptedHost host;
    host.timeOfDayAtStart = static_cast<double>(size) * 0.37;
    while (in.at < in.size) {
        const zeph::Key key = keyFromByte(in.next());
        if (key.isChar()) {
            host.key(key.ch);
        } else {
            host.press(key.name);
        }
    }

    const auto outsideBefore = snapshot(outside);
    const fs::path previous = fs::current_path();
    fs::current_path(game);
    const int descriptorsBefore = openDescriptors();
    {
        // A failure ending is status 1 with its description for standard
        // error; every other ending is 0 with nothing to say.
        zeph::Program program(host);
        const int status = zeph::runProgram(program);
        check(status == (program.errors.failed ? 1 : 0));
        check(program.errors.failed == !program.errors.failure.empty());
    }
    check(openDescriptors() == descriptorsBefore);
    fs::current_path(previous);

    check(snapshot(outside) == outsideBefore);
    for (const auto& entry : fs::directory_iterator(game)) {
        const std::string name = entry.path().filename().string();
        if (name == "TOPTEN.new" && (flags & 0x40)) {
            // The planted link may stay, but it still leads where it did.
            check(entry.is_symlink() && fs::read_symlink(entry.path()) == outside / "victim");
            continue;
        }
        if (name == dangling && (flags & 0x80) && entry.is_symlink()) continue;
        check(name == "TOPTEN" || (name.size() == 5 && name.rfind("FILE", 0) == 0 && name[4] >= '3' && name[4] <= '6'));
        check(entry.is_regular_file() && !entry.is_symlink());
        if (name == "TOPTEN") {
            if (topTenKind == 3) continue;
            try {
                zeph::parseTopTen(readBytes(entry.path()));
            } catch (const zeph::NumberedError&) {
                std::abort();
            }
        } else {
            const auto before = soundBefore.find(name);
            if (before == soundBefore.end() || before->second) check(wordFileIsSound(readBytes(entry.path())));
        }
    }
    return 0;
}
