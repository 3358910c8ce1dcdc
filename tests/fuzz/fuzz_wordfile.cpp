// Arbitrary word files through the secret word draw and the unmarking pass.
// The first byte picks the word length (3 to 6), the rest is the file. The
// draw must end, hand out an unmarked word record (one of records 2 to n,
// never the count record nor one past the end) and count it, or leave the
// file as it was; unmarking must take one mark off every marked record,
// change nothing else and leave the count record "0      ". A file larger
// than a word file can be is refused by both and left as it was.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzFiles.h"
#include "game/SecretWord.h"
#include "host/Error.h"
#include "scripted/ScriptedHost.h"
#include "shell/Program.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileMenus.h"

namespace {

using zeph::fuzz::check;
using zeph::fuzz::readBytes;
using zeph::fuzz::writeBytes;

// Works in the scratch directory for one input, then goes back.
struct InScratch {
    std::filesystem::path previous = std::filesystem::current_path();
    InScratch() { std::filesystem::current_path(zeph::fuzz::scratch()); }
    ~InScratch() { std::filesystem::current_path(previous); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    InScratch inScratch;
    const int wordLength = 3 + data[0] % 4;
    const std::string name = zeph::wordFileName(wordLength);
    const std::string before(reinterpret_cast<const char*>(data + 1), size - 1);
    writeBytes(name, before);

    zeph::ScriptedHost host;
    host.timeOfDayAtStart = static_cast<double>(size) * 0.37;
    // A key for the message when no word is left, then the unmark choice.
    host.type("x");
    zeph::Program program(host);

    if (before.size() > zeph::kMaxWordFileBytes) {
        for (int pass = 0; pass < 2; ++pass) {
            try {
                if (pass == 0) {
                    zeph::drawSecretWord(program.game, wordLength);
                } else {
                    while (host.keysLeft() > 0) host.nextKey();
                    host.type(std::to_string(wordLength) + "{Enter}");
                    zeph::unmarkMenu(program.wordFileMenus);
                }
                check(false);
            } catch (const zeph::NumberedError& e) {
                check(e.code == zeph::ErrorCode::PathFileAccessError);
            }
            check(readBytes(name) == before);
        }
        return 0;
    }
    // Records 2 to n hold the words.
    const std::size_t records = (before.size() + 3) / 7;

    const std::string word = zeph::drawSecretWord(program.game, wordLength);
    const std::string drawn = readBytes(name);
    if (word.empty()) {
        check(drawn == before);
        check(host.keysLeft() == 0);
    } else {
        check(word.size() == 7 && word[0] != '*');
        check(host.keysLeft() == 1);
        const int usedBefore = zeph::countValue(before.substr(0, 7) + std::string(7, '\0'));
        check(zeph::countValue(drawn.substr(0, 7)) == usedBefore + 1);
        // Exactly one word record changed, into the marked form of the word.
        int changed = 0;
        for (std::size_t at = 7; at < drawn.size(); at += 7) {
            std::string old = at < before.size() ? before.substr(at, 7) : std::string();
            old.resize(7, '\0');
            std::string now = drawn.substr(at, 7);
            now.resize(7, '\0');
            if (old != now) {
                ++changed;
                check(old == word && now == zeph::markedForm(word));
                check(at / 7 + 1 <= records);
                // Only a trailing piece grows, to a whole record.
                check(drawn.size() == std::max(before.size(), at + 7));
            }
        }
        check(changed == 1);
    }
    check(program.wordFiles.fd() == -1);

    // Unmarking the same file.
    std::string keys = std::to_string(wordLength) + "{Enter}";
    while (host.keysLeft() > 0) host.nextKey();
    host.type(keys);
    zeph::unmarkMenu(program.wordFileMenus);
    const std::string unmarked = readBytes(name);
    check(unmarked.substr(0, 7) == zeph::kZeroCountRecord);
    check(unmarked.size() >= drawn.size() && unmarked.size() >= 7);
    // Each marked record loses its mark; nothing else changes.
    for (std::size_t at = 7; at < unmarked.size(); at += 7) {
        std::string old = at < drawn.size() ? drawn.substr(at, 7) : std::string();
        old.resize(7, '\0');
        std::string now = unmarked.substr(at, 7);
        if (zeph::isMarked(old)) {
            check(now == zeph::unmarkedForm(old));
        } else {
            check(now == drawn.substr(at, 7));
        }
    }
    check(program.wordFiles.fd() == -1);
    return 0;
}
