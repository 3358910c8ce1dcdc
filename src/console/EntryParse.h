// Reading a finished entry as a number or as a text item. Pure functions:
// the console shows the prompt and asks again when these refuse an entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeph {

enum class EntryOutcome : std::uint8_t {
    Ok,
    Malformed,     // "Redo from start"
    Overflow,      // "Overflow", then "Redo from start"
    TypeMismatch,  // "Type mismatch", then "Redo from start"
};

struct NumberEntry {
    EntryOutcome outcome = EntryOutcome::Ok;
    std::int16_t value = 0;
};

// One number: blanks, tabs and line feeds around it are skipped; "&H" hex,
// "&O" or "&" octal, or a decimal with sign, point and E/D exponent; an
// optional type suffix % & ! #; rounded half to even to 16 bits.
NumberEntry parseNumberEntry(std::string_view s);

struct TextEntry {
    bool ok = true;  // false: malformed
    std::string item;
};

// One text item: quoted (up to the next quote, blanks kept) or unquoted (up
// to a comma, trailing blanks removed); anything left over is malformed.
TextEntry parseTextEntry(std::string_view s);

}  // namespace zeph
