#include "host/Key.h"

#include <array>
#include <iterator>
#include <utility>

namespace zeph {
namespace {

struct KeyInfo {
    KeyName name;
    std::string_view text;
    int first;   // the code of a key with a character, 0 otherwise
    int second;  // the PC scan code held back for a key without one, -1 for none
};

constexpr std::array<KeyInfo, 32> kKeys{{
    {KeyName::Char, "Char", 0, -1},
    {KeyName::Enter, "Enter", 13, -1},
    {KeyName::Backspace, "Backspace", 8, -1},
    {KeyName::Tab, "Tab", 9, -1},
    {KeyName::Esc, "Esc", 27, -1},
    {KeyName::Left, "Left", 0, 75},
    {KeyName::Right, "Right", 0, 77},
    {KeyName::Up, "Up", 0, 72},
    {KeyName::Down, "Down", 0, 80},
    {KeyName::Home, "Home", 0, 71},
    {KeyName::End, "End", 0, 79},
    {KeyName::PageUp, "PageUp", 0, 73},
    {KeyName::PageDown, "PageDown", 0, 81},
    {KeyName::Ins, "Ins", 0, 82},
    {KeyName::Del, "Del", 0, 83},
    {KeyName::CtrlLeft, "CtrlLeft", 0, 115},
    {KeyName::CtrlRight, "CtrlRight", 0, 116},
    {KeyName::CtrlEnd, "CtrlEnd", 0, 117},
    {KeyName::Break, "Break", 3, -1},
    {KeyName::F1, "F1", 0, 59},
    {KeyName::F2, "F2", 0, 60},
    {KeyName::F3, "F3", 0, 61},
    {KeyName::F4, "F4", 0, 62},
    {KeyName::F5, "F5", 0, 63},
    {KeyName::F6, "F6", 0, 64},
    {KeyName::F7, "F7", 0, 65},
    {KeyName::F8, "F8", 0, 66},
    {KeyName::F9, "F9", 0, 67},
    {KeyName::F10, "F10", 0, 68},
    {KeyName::F11, "F11", 0, 133},
    {KeyName::F12, "F12", 0, 134},
    {KeyName::Alt, "Alt", 0, 0},  // the second code depends on the key: altScanCode
}};

// The PC scan code that Alt with `base` gives: letters and digits by their
// place on the keyboard, a few other keys; 0 for keys the PC has no code for.
int altScanCode(std::uint8_t base) {
    static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int kRowStart[] = {16, 30, 44};
    if (base >= 'A' && base <= 'Z') base = static_cast<std::uint8_t>(base - 'A' + 'a');
    for (std::size_t r = 0; r < std::size(kRows); ++r) {
        if (auto at = kRows[r].find(static_cast<char>(base)); at != std::string_view::npos) {
            return kRowStart[r] + static_cast<int>(at);
        }
    }
    if (base >= '1' && base <= '9') return 120 + (base - '1');
    switch (base) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    case 27: return 1;  // Esc
    case 8:
    case 127: return 14;  // Backspace
    case 13: return 28;   // Enter
    case 9: return 165;   // Tab
    default: return 0;
    }
}

const KeyInfo* infoOf(KeyName name) {
    for (const auto& info : kKeys) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

}  // namespace

KeyCodes keyCodes(Key key) {
    if (key.isChar()) return {key.ch, -1};
    if (key.name == KeyName::Alt) return {0, altScanCode(key.ch)};
    if (const KeyInfo* info = infoOf(key.name)) return {info->first, info->second};
    return {0, 0};  // a key the PC keyboard would not have: 0 and 0
}

std::string_view keyNameText(KeyName name) {
    if (const KeyInfo* info = infoOf(name)) return info->text;
    return "Other";
}

bool keyNameFromText(std::string_view text, KeyName& out) {
    for (const auto& info : kKeys) {
        if (info.text == text && info.name != KeyName::Char) {
            out = info.name;
            return true;
        }
    }
    if (text == "Other") {
        out = KeyName::Other;
        return true;
    }
    return false;
}

}  // namespace zeph
