// Bytes as a terminal sends them, through the real terminal host's keyboard:
// the keys the program gets from them, up to the end of the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/Key.h"
#include "terminal/TerminalHost.h"

namespace zeph::fuzzing {

inline std::vector<Key> keysTyped(std::string_view bytes) {
    static const bool localeSet = [] {
        // Typed text arrives in UTF-8, as in the terminals the game runs in.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("ESCDELAY");
        return true;
    }();
    (void)localeSet;
    std::FILE* input = std::tmpfile();
    std::FILE* output = std::fopen("/dev/null", "w");
    if (input == nullptr || output == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), input) != bytes.size()) std::abort();
    std::rewind(input);
    std::vector<Key> keys;
    {
        TerminalHost::Options options;
        options.input = input;
        options.output = output;
        options.terminalType = "xterm-256color";
        options.restoreOnSignals = false;
        TerminalHost host(options);
        try {
            // Every key takes at least one byte: more keys than bytes means
            // the host made some up.
            while (keys.size() <= bytes.size()) keys.push_back(host.nextKey());
            std::abort();
        } catch (const InputClosed&) {
        }
    }
    std::fclose(input);
    std::fclose(output);
    return keys;
}

// A key as the program may see it: a known name, and a character only on
// character keys, never the NUL byte.
inline bool wellFormed(const Key& key) {
    if (key.name > KeyName::Other) return false;
    return key.isChar() ? key.ch != 0 : key.ch == 0;
}

}  // namespace zeph::fuzzing
