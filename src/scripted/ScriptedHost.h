// The test machine: keys from a script, the screen kept as a snapshot at
// every wait, a virtual clock that runs only when the program waits, a
// speaker that records every tone, and a printer port in memory with faults
// that a test can inject.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/Error.h"
#include "host/Host.h"
#include "host/SoundTimeline.h"

namespace zeph {

class ScriptedHost;

// The sound queue on the virtual clock: entries start when the one before
// has ended; waiting for room or for the end moves the clock on. An entry
// leaves the queue (makes room) at the moment it starts to sound.
class VirtualSpeaker : public Speaker {
public:
    explicit VirtualSpeaker(ScriptedHost& host) : host_(host) {}
    void append(SoundEntry entry) override;
    bool roomWithin(int milliseconds) override;
    void waitUntilDrained() override;
    bool busy() override;
    void stop() override;

    // Times on the virtual clock.
    using Played = SoundTimeline::Slot;
    // Every entry that has sounded, is sounding or waits, with the moment it
    // starts; `stop` drops those that had not started.
    const std::vector<Played>& played() const { return timeline_.slots(); }
    // Entries waiting and not yet sounding: what counts against the limit.
    int waiting() const;
    // Entries dropped unplayed by `stop`.
    int discarded() const { return discarded_; }

private:
    ScriptedHost& host_;
    SoundTimeline timeline_;
    int discarded_ = 0;
};

class ScriptedHost : public Host {
public:
    ScriptedHost();

    // Script building. `type` takes UTF-8 text; "{Enter}", "{Left}", "{F5}",
    // "{CtrlLeft}" ... name keys without a character, "{Alt+a}" and
    // "{Alt+Enter}" Alt with a key, "{{" is a brace.
    ScriptedHost& type(std::string_view keys);
    ScriptedHost& press(KeyName name);
    ScriptedHost& key(std::uint8_t cp437Byte);
    // Lets this much virtual time pass before the next key arrives.
    ScriptedHost& wait(int milliseconds);
    // Runs `check` when the program asks for the next key after those
    // scripted so far, with the screen it shows at that moment.
    ScriptedHost& then(std::function<void(const Screen&)> check);
    std::size_t keysLeft() const;

    // Host
    void present(const Screen& screen) override;
    Key nextKey() override;
    // A scripted wait longer than `milliseconds` is shortened by that much,
    // and the clock moves on; checks due are run. With the script at its end
    // there is no key (and a moment of real time passes, so a test's other
    // process can go on).
    std::optional<Key> keyWithin(int milliseconds) override;
    void discardTypeAhead() override;
    bool monochrome() override { return monochrome_; }
    void bell() override { ++bells_; }
    Speaker& speaker() override { return speaker_; }
    void printerWrite(std::string_view bytes) override;
    double secondsSinceMidnight() override;
    void pause(int milliseconds) override { advance(static_cast<std::int64_t>(milliseconds) * 1000); }

    // Settings and observations.
    bool monochrome_ = false;
    double timeOfDayAtStart = 43200.0;  // noon
    int bells() const { return bells_; }
    const Screen& lastScreen() const { return lastScreen_; }
    std::int64_t nowMicros() const { return nowMicros_; }
    void advance(std::int64_t micros) { nowMicros_ += micros; }
    VirtualSpeaker& virtualSpeaker() { return speaker_; }
    // Keys whose type-ahead was discarded.
    int discardedKeys() const { return discarded_; }

    // The printer port.
    const std::string& printed() const { return printed_; }
    // The next write that would carry byte number `atByte` (0-based, counting
    // every byte accepted so far) raises `code` instead; so do the next
    // `times` - 1 writes that reach that byte (a printer that stays out of
    // paper while the player presses keys).
    void failPrinterAt(std::size_t atByte, ErrorCode code, int times = 1);

private:
    struct Wait {
        int milliseconds;
    };
    using Step = std::variant<Key, Wait, std::function<void(const Screen&)>>;

    std::deque<Step> script_;
    Screen lastScreen_;
    int bells_ = 0;
    int discarded_ = 0;
    std::int64_t nowMicros_ = 0;
    VirtualSpeaker speaker_;
    std::string printed_;
    struct PrinterFault {
        std::size_t atByte;
        ErrorCode code;
        int timesLeft;
    };
    std::vector<PrinterFault> printerFaults_;
};

// The rows of a screen as UTF-8 text, trailing blanks removed: what a test
// compares with the expected layout.
std::string rowText(const Screen& screen, int row);
// The whole screen, one row per line, for failure messages.
std::string screenText(const Screen& screen);

}  // namespace zeph
