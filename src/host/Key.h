// A key press as it reaches the program: a character (one code page 437
// byte) or a named key without a character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeph {

enum class KeyName : std::uint8_t {
    Char,  // `ch` holds the code page 437 byte
    Enter,
    Backspace,
    Tab,
    Esc,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Ins,
    Del,
    CtrlLeft,
    CtrlRight,
    CtrlEnd,
    Break,  // Ctrl+C or Ctrl+Break
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Other,  // any other key the terminal reports; refused by the editor
};

struct Key {
    KeyName name = KeyName::Other;
    std::uint8_t ch = 0;

    static Key character(std::uint8_t c) { return Key{KeyName::Char, c}; }
    static Key named(KeyName n) { return Key{n, 0}; }
    bool isChar() const { return name == KeyName::Char; }
    bool operator==(const Key&) const = default;
};

// The two codes a key delivers to a single-key wait. Keys with a character
// give that byte and no second code; the others give 0 followed by the PC
// scan code, which is held back for the next wait. `second` is -1 when there
// is none.
struct KeyCodes {
    int first = 0;
    int second = -1;
};
KeyCodes keyCodes(Key key);

// Readable names for scripts and diagnostics: "Enter", "CtrlLeft", "F5", ...
std::string_view keyNameText(KeyName name);
bool keyNameFromText(std::string_view text, KeyName& out);

}  // namespace zeph
