/*
 * Reads the line messages of keys and greetings, and writes key lines and JSON strings. Both
 * readers walk their lines with eachLine, handing it a callback that fills the output, or sets the
 * error and refuses the line, which ends the walk. What earlier lines gave stays in the output, so
 * the result has to be checked before the output is used.
 */
#include "remote/RemoteProtocol.h"

#include <charconv>
#include <cstdint>

#include "host/Cp437.h"

namespace zeph::remote {

namespace {

// Calls `line` for each line of `body` (a last line without its newline
// counts); stops and returns false as soon as `line` does.
template <typename F>
bool eachLine(std::string_view body, F&& line) {
    // A body gives the same lines with or without a final newline. An empty line in between is
    // passed on; an empty body gives no call and counts as success.
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        const std::string_view text = body.substr(0, end);
        if (!line(text)) return false;
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    return true;
}

bool isCharacter(std::uint32_t c) { return c >= 0x20 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && c != 0x7F; }

}  // namespace

bool parseKeyLines(std::string_view body, std::vector<Key>& keys, std::string& error) {
    keys.clear();
    const bool ok = eachLine(body, [&](std::string_view text) {
        // Asked before adding, so the 255th key is taken and the 256th refused.
        if (keys.size() == kMaxKeysPerMessage) {
            error = "more than 255 keys in one message";
            return false;
        }
        if (text.size() > 1 && text[0] == 'C') {
            std::uint32_t code = 0;
            const char* first = text.data() + 1;
            const char* last = text.data() + text.size();
            auto [end, ec] = std::from_chars(first, last, code);
            // The number must fill the line: C65 is the letter A, C65x is refused, and so is a
            // value too big for 32 bits.
            if (ec != std::errc() || end != last || !isCharacter(code)) {
                error = "not a character: " + std::string(text.substr(0, 16));
                return false;
            }
            // A character the code page lacks is a key without one, refused
            // by the entry it reaches.
            const int byte = unicodeToCp437(static_cast<char32_t>(code));
            keys.push_back(byte > 0 ? Key::character(static_cast<std::uint8_t>(byte)) : Key::named(KeyName::Other));
            return true;
        }
        KeyName name = KeyName::Other;
        // These two kinds carry a byte besides the name, which a bare name cannot supply.
        if (text == "Char" || text == "Alt" || !keyNameFromText(text, name)) {
            error = "not a key: " + std::string(text.substr(0, 16));
            return false;
        }
        keys.push_back(Key::named(name));
        return true;
    });
    // An empty body gets this far, as eachLine had no line to refuse.
    if (ok && keys.empty()) {
        error = "no keys";
        return false;
    }
    return ok;
}

std::string keyLine(const Key& key) {
    if (key.isChar()) return "C" + std::to_string(static_cast<std::uint32_t>(cp437ToUnicode(key.ch)));
    // parseKeyLines refuses the name Alt, so such a key crosses as Other and loses its byte.
    if (key.name == KeyName::Alt) return "Other";
    return std::string(keyNameText(key.name));
}

bool parseHello(std::string_view body, Hello& hello, std::string& error) {
    hello = Hello{};
    return eachLine(body, [&](std::string_view text) {
        if (text.empty()) return true;
        const std::size_t eq = text.find('=');
        const std::string_view name = text.substr(0, eq);
        // Cut at the first equals sign: password=a=b gives a=b, and a name alone has an empty
        // value.
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : text.substr(eq + 1);
        if (name == "session") {
            hello.session = value;
        } else if (name == "password") {
            hello.password = value;
        } else if (name == "mono") {
            hello.monochrome = value == "1";
        } else {
            error = "unknown hello field: " + std::string(name.substr(0, 16));
            return false;
        }
        return true;
    });
}

std::string jsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // Unsigned, as a byte from 0x80 up may be negative as a char and would pass for a control
        // code. Such bytes are copied unchanged, so the text must already be UTF-8.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace zeph::remote
