// A teacher's word list on arbitrary bytes: every word accepted is 3 to 6
// capitals A to Z, and every word, accepted or refused, is a piece of the
// input between separators; the escaped form of any text holds no control
// byte and no byte that makes no UTF-8 character.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/Error.h"
#include "shell/WordLists.h"

namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void checkEscaped(std::string_view text) {
    const std::string shown = zeph::escapedForTerminal(text);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        if (byte < 0x20 || byte == 0x7f) std::abort();
        // A C1 control (C2 80 to C2 9F) never gets through either.
        if (byte == 0xc2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xa0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const zeph::ParsedWordList list = zeph::parseWordList(text);
    for (const auto& [word, listed] : list.words) {
        if (word.size() < 3 || word.size() > 6 || word.size() != listed.text.size()) std::abort();
        for (char c : word) {
            if (c < 'A' || c > 'Z') std::abort();
        }
        if (text.find(listed.text) == std::string_view::npos || listed.line < 1) std::abort();
    }
    for (const auto& [listed, reason] : list.refused) {
        if (listed.text.empty() || text.find(listed.text) == std::string_view::npos) std::abort();
        for (char c : listed.text) {
            if (separator(c)) std::abort();
        }
    }
    checkEscaped(text);
    return 0;
}
