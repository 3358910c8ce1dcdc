// Typed text from the terminal's UTF-8 to the code page 437 keys the program
// reads. The input's bytes are typed as they are (escape bytes left out, the
// key decoder has its own target); then, four bytes each, characters chosen
// from the whole of Unicode are typed in UTF-8. Checks: every ASCII byte
// arrives as its own key, in order, however broken the bytes around it; a
// stray byte never swallows the keys after it; every character of the second
// part arrives as its code page 437 key, or as a refused key when the code
// page lacks it; a character key always shows the character typed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TerminalKeys.h"
#include "host/Cp437.h"
#include "terminal/TerminalMapping.h"

namespace {

using zeph::Key;
using zeph::KeyName;

void check(bool condition) {
    if (!condition) std::abort();
}

// The key an ASCII byte gives.
Key asciiKey(std::uint8_t byte) {
    if (byte == 0x7F) return Key::named(KeyName::Backspace);
    return zeph::keyFromCharacter(byte);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Characters of up to 4 bytes for 4 input bytes: the input then fits the
    // terminal's queue.
    if (size > zeph::fuzzing::kMaxTyped - 8) return 0;
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    std::string raw;
    for (std::size_t i = 1; i < split; ++i) raw += data[i] == 0x1B ? '\x1A' : static_cast<char>(data[i]);

    std::vector<char32_t> characters;
    std::string typed;
    for (std::size_t i = std::max<std::size_t>(split, 1); i + 4 <= size; i += 4) {
        char32_t c = (static_cast<char32_t>(data[i]) | static_cast<char32_t>(data[i + 1]) << 8 |
                      static_cast<char32_t>(data[i + 2]) << 16) %
                     0x110000;
        // Small values more often: most typing is in the first planes.
        if (data[i + 3] & 1) c %= 0x800;
        if ((c >= 0xD800 && c <= 0xDFFF) || c < 0x20 || c == 0x7F) c = 'x';
        characters.push_back(c);
        zeph::appendUtf8(typed, c);
    }

    // The raw part, then an Enter that ends any broken sequence, then the
    // characters.
    const std::vector<Key> keys = zeph::fuzzing::keysTyped(raw + "\r" + typed);
    for (const Key& key : keys) check(zeph::fuzzing::wellFormed(key));
    check(keys.size() >= characters.size() + 1);
    const std::size_t rawKeys = keys.size() - characters.size() - 1;
    check(keys[rawKeys] == Key::named(KeyName::Enter));

    // The ASCII bytes of the raw part, as keys, in order.
    std::vector<Key> ascii;
    for (unsigned char byte : raw) {
        if (byte < 0x80) ascii.push_back(asciiKey(byte));
    }
    std::vector<Key> asciiSeen;
    for (std::size_t k = 0; k < rawKeys; ++k) {
        const Key& key = keys[k];
        // A printable ASCII character came from its own byte, as did every
        // named key but the refused one.
        const bool printable = key.isChar() && key.ch >= 0x20 && key.ch < 0x7F;
        if (printable || (!key.isChar() && key.name != KeyName::Other)) asciiSeen.push_back(key);
    }
    // Control bytes without a key of their own are refused keys.
    std::vector<Key> asciiNamed;
    for (const Key& key : ascii) {
        if (key.name != KeyName::Other) asciiNamed.push_back(key);
    }
    check(asciiSeen == asciiNamed);

    for (std::size_t i = 0; i < characters.size(); ++i) {
        const Key& key = keys[rawKeys + 1 + i];
        const int byte = zeph::unicodeToCp437(characters[i]);
        if (key.isChar()) {
            check(key.ch == byte && zeph::cp437ToUnicode(key.ch) == characters[i]);
        } else {
            check(key == Key::named(KeyName::Other));
            check(byte <= 0 || (characters[i] >= 0x80 && characters[i] < 0xA0));
        }
    }
    return 0;
}
