// Random entries through the number and text readers, and random key
// sequences through the entry editor: nothing may crash, an entry never
// passes 255 characters, and the screen always shows the entry as it is.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/Console.h"
#include "console/EntryParse.h"
#include "scripted/ScriptedHost.h"

namespace {

zeph::Key keyFromByte(std::uint8_t byte) {
    // The top 32 values select named keys (never Enter or Break, which would
    // end the entry early), the rest are characters.
    if (byte >= 0xE0) {
        auto name = static_cast<zeph::KeyName>(1 + (byte - 0xE0) % static_cast<int>(zeph::KeyName::Other));
        if (name == zeph::KeyName::Break || name == zeph::KeyName::Enter) name = zeph::KeyName::Left;
        return zeph::Key::named(name);
    }
    return zeph::Key::character(byte < 0x20 ? static_cast<std::uint8_t>(byte + 0x40) : byte);
}

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zeph::NumberEntry number = zeph::parseNumberEntry(text);
    if (number.outcome != zeph::EntryOutcome::Ok && number.value != 0) std::abort();
    zeph::TextEntry item = zeph::parseTextEntry(text);
    if (item.item.size() > size) std::abort();

    zeph::ScriptedHost host;
    zeph::Console console(host);
    console.locate(1, 1);
    for (std::size_t i = 0; i < size && i < 4000; ++i) {
        zeph::Key key = keyFromByte(data[i]);
        if (key.isChar())
            host.key(key.ch);
        else
            host.press(key.name);
    }
    host.press(zeph::KeyName::Enter);
    std::string entry = console.inputLine("");
    if (entry.size() > 255) std::abort();
    // 255 characters from row 1 take at most four rows: nothing scrolled.
    std::string shown;
    for (int row = 1; row <= 4; ++row) shown += console.screen().rowBytes(row);
    if (trimRight(shown) != trimRight(entry)) std::abort();
    return 0;
}
