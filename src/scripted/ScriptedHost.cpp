/*
 * Stands in for a real machine by feeding a program keys from a script, on a simulated clock. The
 * builder methods add keys, waits and checks to the queue's end; nextKey and keyWithin take them
 * from the front, letting waits pass on the clock and running checks on the screen presented last.
 * The speaker shares that clock, so waiting for room or for a tune's end moves the same time that
 * the key waits count. Printed bytes stay in memory, where faults can be set for chosen positions.
 */
#include "scripted/ScriptedHost.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "host/Cp437.h"
#include "host/Error.h"

namespace zeph {

// --- VirtualSpeaker --------------------------------------------------------

int VirtualSpeaker::waiting() const { return timeline_.waiting(host_.nowMicros()); }

void VirtualSpeaker::append(SoundEntry entry) {
    // Wait for room: the clock runs until the player takes the oldest
    // waiting entry, which is when the one before it ends.
    while (timeline_.full(host_.nowMicros())) host_.advance(timeline_.nextStart(host_.nowMicros()) - host_.nowMicros());
    timeline_.append(entry, host_.nowMicros());
}

bool VirtualSpeaker::roomWithin(int milliseconds) {
    if (!timeline_.full(host_.nowMicros())) return true;
    const std::int64_t room = timeline_.nextStart(host_.nowMicros()) - host_.nowMicros();
    // With room 300 ms away and a limit of 50, the clock moves 50 ms and the answer is false.
    host_.advance(std::min<std::int64_t>(room, std::int64_t{std::max(milliseconds, 0)} * 1000));
    return !timeline_.full(host_.nowMicros());
}

void VirtualSpeaker::waitUntilDrained() {
    if (busy()) host_.advance(timeline_.end() - host_.nowMicros());
}

bool VirtualSpeaker::busy() { return timeline_.busy(host_.nowMicros()); }

void VirtualSpeaker::stop() { discarded_ += timeline_.stop(host_.nowMicros()); }

// --- ScriptedHost -----------------------------------------------------------

ScriptedHost::ScriptedHost() : speaker_(*this) {}

ScriptedHost& ScriptedHost::type(std::string_view keys) {
    std::size_t i = 0;
    while (i < keys.size()) {
        // A doubled {{ types one brace; a } outside braces is an ordinary character.
        if (keys[i] == '{') {
            if (i + 1 < keys.size() && keys[i + 1] == '{') {
                script_.push_back(Key::character('{'));
                i += 2;
                continue;
            }
            std::size_t close = keys.find('}', i);
            if (close == std::string_view::npos) throw std::invalid_argument("unclosed { in key script");
            KeyName name;
            std::string_view text = keys.substr(i + 1, close - i - 1);
            // One byte after Alt+ is taken as it stands; longer text has to be a key name.
            if (text.starts_with("Alt+") && text.size() == 5) {
                script_.push_back(Key::alt(static_cast<std::uint8_t>(text[4])));
            } else if (text.starts_with("Alt+") && keyNameFromText(text.substr(4), name)) {
                // Alt with Enter, Tab, Backspace or Esc: the control code they send.
                script_.push_back(Key::alt(static_cast<std::uint8_t>(keyCodes(Key::named(name)).first)));
            } else if (keyNameFromText(text, name)) {
                script_.push_back(Key::named(name));
            } else {
                throw std::invalid_argument("unknown key {" + std::string(text) + "}");
            }
            i = close + 1;
            continue;
        }
        // One UTF-8 character.
        std::size_t length = 1;
        auto lead = static_cast<unsigned char>(keys[i]);
        // The lead byte tells the length: é is C3 A9, and C3 gives 2. Taken singly, its bytes
        // would make two keys.
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        std::string byte = utf8ToCp437(keys.substr(i, length));
        script_.push_back(Key::character(static_cast<std::uint8_t>(byte[0])));
        i += length;
    }
    return *this;
}

ScriptedHost& ScriptedHost::press(KeyName name) {
    script_.push_back(Key::named(name));
    return *this;
}

ScriptedHost& ScriptedHost::key(std::uint8_t cp437Byte) {
    script_.push_back(Key::character(cp437Byte));
    return *this;
}

ScriptedHost& ScriptedHost::wait(int milliseconds) {
    script_.push_back(Wait{milliseconds});
    return *this;
}

// The check runs when the program asks for a key and the steps before it are used up, not when it
// is added.
ScriptedHost& ScriptedHost::then(std::function<void(const Screen&)> check) {
    script_.push_back(std::move(check));
    return *this;
}

std::size_t ScriptedHost::keysLeft() const {
    return static_cast<std::size_t>(
        std::count_if(script_.begin(), script_.end(), [](const Step& s) { return std::holds_alternative<Key>(s); }));
}

void ScriptedHost::present(const Screen& screen) { lastScreen_ = screen; }

Key ScriptedHost::nextKey() {
    while (!script_.empty()) {
        Step step = std::move(script_.front());
        // Removed before it runs, so a check that throws is not run again.
        script_.pop_front();
        if (auto* key = std::get_if<Key>(&step)) return *key;
        if (auto* wait = std::get_if<Wait>(&step)) {
            advance(static_cast<std::int64_t>(wait->milliseconds) * 1000);
            continue;
        }
        std::get<std::function<void(const Screen&)>>(step)(lastScreen_);
    }
    throw InputClosed();
}

std::optional<Key> ScriptedHost::keyWithin(int milliseconds) {
    int left = milliseconds;
    while (!script_.empty()) {
        Step& step = script_.front();
        if (auto* wait = std::get_if<Wait>(&step)) {
            // A wait of 500 met with 200 left moves the clock by 200, leaves 300 in the script and
            // gives no key. A wait equal to the time left is used up, so a key right behind it
            // still arrives in time.
            if (wait->milliseconds > left) {
                wait->milliseconds -= left;
                advance(static_cast<std::int64_t>(left) * 1000);
                return std::nullopt;
            }
            left -= wait->milliseconds;
            advance(static_cast<std::int64_t>(wait->milliseconds) * 1000);
            script_.pop_front();
            continue;
        }
        if (auto* key = std::get_if<Key>(&step)) {
            const Key next = *key;
            script_.pop_front();
            return next;
        }
        // Moved out first, since step refers to the queue's front and pop_front destroys it.
        auto check = std::move(std::get<std::function<void(const Screen&)>>(step));
        script_.pop_front();
        check(lastScreen_);
    }
    advance(static_cast<std::int64_t>(left) * 1000);
    // A short real sleep, so that a program polling a spent script does not keep a processor busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::nullopt;
}

void ScriptedHost::discardTypeAhead() {
    // Only keys "typed ahead" of a wait exist in a script when they come
    // before the next wait or check; those are dropped.
    while (!script_.empty() && std::holds_alternative<Key>(script_.front())) {
        script_.pop_front();
        ++discarded_;
    }
}

void ScriptedHost::printerWrite(std::string_view bytes) {
    for (char byte : bytes) {
        for (auto it = printerFaults_.begin(); it != printerFaults_.end(); ++it) {
            // The size is the position of the byte about to be stored. A fault at 3 while writing
            // ABCDE keeps ABC, then raises; the next call starts at position 3 again.
            if (it->atByte == printed_.size()) {
                const ErrorCode code = it->code;
                // With a count of 2, the first two tries at this byte fail and the third passes.
                // The code is copied beforehand because erase destroys the fault.
                if (--it->timesLeft == 0) printerFaults_.erase(it);
                raiseError(code);
            }
        }
        printed_ += byte;
    }
}

void ScriptedHost::failPrinterAt(std::size_t atByte, ErrorCode code, int times) {
    printerFaults_.push_back({atByte, code, times});
}

double ScriptedHost::secondsSinceMidnight() {
    // A start of 86399 with 2 seconds on the clock gives 86401, brought back to 1 below.
    double t = timeOfDayAtStart + static_cast<double>(nowMicros_) / 1e6;
    while (t >= 86400.0) t -= 86400.0;
    return t;
}

std::string rowText(const Screen& screen, int row) {
    std::string bytes = screen.rowBytes(row);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    return cp437ToUtf8(bytes);
}

std::string screenText(const Screen& screen) {
    std::string out;
    // Rows count from 1, and a blank one still gives its newline, so line numbers match row
    // numbers.
    for (int row = 1; row <= kRows; ++row) {
        out += rowText(screen, row);
        out += '\n';
    }
    return out;
}

}  // namespace zeph
