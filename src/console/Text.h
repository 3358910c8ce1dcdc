// Small text rules shared by the dialogs. Text is code page 437 bytes; only
// the letters a to z and A to Z change case, as the game's Y/N questions and
// name rules expect.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

constexpr char upperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperLetter(c);
    return out;
}

inline std::string withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

}  // namespace zeph
