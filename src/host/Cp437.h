// Code page 437, the program's single-byte character set, and its Unicode
// glyphs: control codes show as their pictures (0x01 is a smiling face), so
// any byte can be drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeph {

char32_t cp437ToUnicode(std::uint8_t byte);
// The byte whose glyph is `c`, or -1 when code page 437 has none.
int unicodeToCp437(char32_t c);

// Code page 437 bytes as UTF-8 text.
std::string cp437ToUtf8(std::string_view bytes);
// UTF-8 text as code page 437 bytes; a character without a byte becomes "?".
// Program texts with box lines are written in UTF-8 in the source and turned
// into bytes with this.
std::string utf8ToCp437(std::string_view text);

// Printed bytes as a printer panel shows them: code page 437 glyphs in
// UTF-8, with line ends, form feeds and tabs kept as they are.
std::string printoutText(std::string_view bytes);

// Appends the UTF-8 form of `c` to `out`.
void appendUtf8(std::string& out, char32_t c);

}  // namespace zeph
