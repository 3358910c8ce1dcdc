#include "console/EntryParse.h"

#include <cstdlib>
#include <string>

#include "console/Text.h"

namespace zeph {
namespace {

// The nearest whole number, a half to the even one (2.5 gives 2, 3.5 gives
// 4). Adding 2^52 and taking it away again leaves no fraction bits, rounded
// the way the floating-point unit rounds, which is to the nearest, half to
// even (the program never changes it). No maths library needed.
double roundHalfEven(double value) {
    constexpr double kNoFractionBits = 4503599627370496.0;  // 2^52
    // Whole already, or not a number.
    if (!(value > -kNoFractionBits && value < kNoFractionBits)) return value;
    const double shift = value < 0 ? -kNoFractionBits : kNoFractionBits;
    return (value + shift) - shift;
}

bool isEntryBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isEntryBlank(s[i])) ++i;
    return i;
}

// Moves a sign at s[i] onto the end of `text`.
void takeSign(std::string_view s, std::size_t& i, std::string& text) {
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) text += s[i++];
}

// Moves the digits from s[i] on onto the end of `text`; true when there was
// at least one.
bool takeDigits(std::string_view s, std::size_t& i, std::string& text) {
    const std::size_t first = i;
    while (i < s.size() && isDigit(s[i])) text += s[i++];
    return i > first;
}

int digitValue(char c, int base) {
    int v = -1;
    if (isDigit(c))
        v = c - '0';
    else if (upperLetter(c) >= 'A' && upperLetter(c) <= 'F')
        v = upperLetter(c) - 'A' + 10;
    return v < base ? v : -1;
}

}  // namespace

NumberEntry parseNumberEntry(std::string_view s) {
    std::size_t i = skipBlanks(s, 0);
    double value = 0.0;
    bool fraction = false;  // written with a decimal point or an exponent

    if (i < s.size() && s[i] == '&') {
        ++i;
        int base = 8;
        if (i < s.size() && upperLetter(s[i]) == 'H') {
            base = 16;
            ++i;
        } else if (i < s.size() && upperLetter(s[i]) == 'O') {
            ++i;
        }
        // Hex and octal entries are 16-bit patterns: &HFFFF is -1.
        std::uint32_t bits = 0;
        bool tooBig = false;
        for (int d; i < s.size() && (d = digitValue(s[i], base)) >= 0; ++i) {
            bits = bits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
            if (bits > 0xFFFF) {
                tooBig = true;
                bits = 0xFFFF;
            }
        }
        value = tooBig ? 1e9 : (bits > 0x7FFF ? static_cast<double>(bits) - 65536.0 : static_cast<double>(bits));
    } else {
        // Gather the number in the form strtod reads.
        std::string text;
        takeSign(s, i, text);
        bool digits = takeDigits(s, i, text);
        if (i < s.size() && s[i] == '.') {
            fraction = true;
            text += s[i++];
            if (takeDigits(s, i, text)) digits = true;
        }
        // Every part is optional, the digits before the exponent too: "E5"
        // has no digits at all and reads as 0, as ".E5" does.
        if (i < s.size() && (upperLetter(s[i]) == 'E' || upperLetter(s[i]) == 'D')) {
            fraction = true;
            ++i;
            std::string exponent;
            takeSign(s, i, exponent);
            if (takeDigits(s, i, exponent)) text += "e" + exponent;
        }
        value = digits ? std::strtod(text.c_str(), nullptr) : 0.0;
    }

    if (i < s.size() && (s[i] == '%' || s[i] == '&' || s[i] == '!' || s[i] == '#')) {
        char suffix = s[i++];
        bool mismatch = false;
        if (suffix == '%') mismatch = fraction || value < -32768.0 || value > 32767.0;
        if (suffix == '&') mismatch = fraction;
        if (mismatch) return {EntryOutcome::TypeMismatch, 0};
    }

    const double rounded = roundHalfEven(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) return {EntryOutcome::Overflow, 0};

    if (skipBlanks(s, i) != s.size()) return {EntryOutcome::Malformed, 0};
    return {EntryOutcome::Ok, static_cast<std::int16_t>(rounded)};
}

TextEntry parseTextEntry(std::string_view s) {
    std::size_t i = skipBlanks(s, 0);
    TextEntry result;
    if (i < s.size() && s[i] == '"') {
        std::size_t close = s.find('"', i + 1);
        if (close == std::string_view::npos) close = s.size();
        result.item = std::string(s.substr(i + 1, close - i - 1));
        i = close < s.size() ? close + 1 : close;
    } else {
        std::size_t comma = s.find(',', i);
        if (comma == std::string_view::npos) comma = s.size();
        result.item = withoutTrailingBlanks(s.substr(i, comma - i));
        i = comma;
    }
    if (skipBlanks(s, i) != s.size()) return {false, {}};
    return result;
}

}  // namespace zeph
