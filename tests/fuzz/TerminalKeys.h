// Bytes as a terminal sends them, through the terminal's key decoder with
// the key table of xterm-256color: the keys the program gets from them, as
// when they all arrived at once and nothing followed.
#pragma once

#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/Key.h"
#include "terminal/TerminalInput.h"
#include "terminal/TerminalType.h"

namespace zeph::fuzzing {

// Longer inputs are not typed.
constexpr std::size_t kMaxTyped = 4000;

inline const KeyTable& xtermKeys() {
    static const KeyTable table = [] {
        loadTerminalType("xterm-256color", -1);
        return terminalKeyTable(capability);
    }();
    return table;
}

inline std::vector<Key> keysTyped(std::string_view bytes) {
    const KeyTable& table = xtermKeys();
    if (bytes.size() > kMaxTyped) std::abort();
    std::vector<Key> keys;
    while (!bytes.empty()) {
        // Typed text arrives in UTF-8, as in the terminals the game runs in.
        Decoded d = decodeInput(bytes, false, table, Charset::Utf8);
        // Nothing follows: what is there is taken as it is.
        if (d.kind == Decoded::Kind::NeedMore) d = decodeInput(bytes, true, table, Charset::Utf8);
        if (d.length == 0 || d.length > bytes.size()) std::abort();
        if (d.kind == Decoded::Kind::Key) keys.push_back(d.key);
        if (d.kind == Decoded::Kind::Suspend) keys.push_back(Key::named(KeyName::Other));
        bytes.remove_prefix(d.length);
    }
    return keys;
}

// A key as the program may see it: a known name, and a character only on
// character keys (never the NUL byte) and on Alt, which carries the key it
// came with.
inline bool wellFormed(const Key& key) {
    if (key.name > KeyName::Other) return false;
    if (key.name == KeyName::Alt) return true;
    return key.isChar() ? key.ch != 0 : key.ch == 0;
}

}  // namespace zeph::fuzzing
