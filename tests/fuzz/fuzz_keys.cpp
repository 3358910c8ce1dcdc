// The terminal host's key decoder on typed bytes. With the first byte even,
// the rest are raw bytes, escape sequences included: every key must be well
// formed, no key may be made up, and the keys typed after them must still
// arrive. With it odd, each further byte picks one whole key sequence (the
// escape sequences terminals send, control keys, printable characters) and
// the keys must be exactly the ones sent.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TerminalKeys.h"
#include "terminal/TerminalMapping.h"

namespace {

using zeph::Key;
using zeph::KeyName;

struct Token {
    std::string bytes;
    Key key;
};

std::vector<Token> tokens() {
    std::vector<Token> all;
    for (const zeph::KeySequence& s : zeph::extraKeySequences())
        all.push_back({std::string(s.sequence), Key::named(s.key)});
    all.push_back({"\r", Key::named(KeyName::Enter)});
    all.push_back({"\x7f", Key::named(KeyName::Backspace)});
    all.push_back({"\t", Key::named(KeyName::Tab)});
    all.push_back({"\x03", Key::named(KeyName::Break)});
    for (char c = ' '; c <= '~'; ++c)
        all.push_back({std::string(1, c), zeph::keyFromCharacter(static_cast<char32_t>(c))});
    return all;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every token is at most 7 bytes: the input then fits the terminal's queue.
    if (size == 0 || size > zeph::fuzzing::kMaxTyped / 8) return 0;
    if (data[0] % 2 == 0) {
        // Whatever came before, an Enter and four letters after it arrive.
        std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
        bytes += "\rZEPH";
        const std::vector<Key> keys = zeph::fuzzing::keysTyped(bytes);
        for (const Key& key : keys) check(zeph::fuzzing::wellFormed(key));
        check(keys.size() >= 4);
        const std::vector<Key> last(keys.end() - 4, keys.end());
        check(last ==
              std::vector<Key>({Key::character('Z'), Key::character('E'), Key::character('P'), Key::character('H')}));
        return 0;
    }
    static const std::vector<Token> all = tokens();
    std::string bytes;
    std::vector<Key> expected;
    for (std::size_t i = 1; i < size; ++i) {
        const Token& token = all[data[i] % all.size()];
        bytes += token.bytes;
        expected.push_back(token.key);
    }
    check(zeph::fuzzing::keysTyped(bytes) == expected);
    return 0;
}
