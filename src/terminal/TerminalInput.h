// The terminal's keyboard: the raw terminal, the queue of bytes read from it
// and their decoding into keys. The decoding is a pure function of the bytes
// and of whether the escape delay has passed since the last of them
// (`decodeInput`), so every sequence can be tested without a terminal.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/Key.h"
#include "terminal/TerminalMapping.h"
#include "terminal/TerminalType.h"

namespace zeph {

// The escape sequences the terminal sends for keys, each to its key.
class KeyTable {
public:
    // What a table knows of the bytes at the start of the input.
    struct Match {
        const Key* key = nullptr;  // the key of the longest bound sequence the bytes start with
        std::size_t length = 0;    // and that sequence's length
        bool longer = false;       // a longer bound sequence starts with all of the bytes
    };

    // Binds `sequence` (it must start with ESC and have more after it) to
    // `key`. Where a sequence is bound more than once the first binding
    // wins: the look-ups go through the bindings in the order they came.
    void bind(std::string_view sequence, Key key);
    // The key bound to exactly `sequence`, if any.
    const Key* find(std::string_view sequence) const;
    // True when a bound sequence is longer than `prefix` and starts with it.
    bool extends(std::string_view prefix) const;
    // Both at once for every start of `bytes`, in one pass.
    Match match(std::string_view bytes) const;

private:
    // Linear: about a hundred short sequences, looked at only for input
    // that starts with ESC, cost less to search than to sort at start-up.
    std::vector<std::pair<std::string, Key>> entries_;
};

// The table for the loaded terminal type: the keypad's application-mode
// sequences as the characters they type, then terminfo's key strings
// (valid once the keypad mode is on), the extended ones such as kEND5
// included, then the common xterm, rxvt and linux sequences terminfo leaves
// out. `lookUp` gives a terminfo key string, empty when absent.
KeyTable terminalKeyTable(std::string_view (*lookUp)(Capability which));

struct Decoded {
    enum class Kind : std::uint8_t {
        NeedMore,  // the bytes may be the start of a longer key: wait for more
        Key,       // `key`, made of the first `length` bytes
        Ignored,   // the first `length` bytes are a report nobody asked for (mouse, focus)
        Suspend,   // Ctrl+Z, one byte
    };
    Kind kind = Kind::NeedMore;
    Key key;
    std::size_t length = 0;
};

// The first key of `bytes` (not empty). `complete` says no byte follows
// within the escape delay: a lone Esc is then the Esc key, an Esc and a key
// are Alt with that key, and a sequence cut short is taken as it is. Typed
// text is read in `charset`; bytes that make no character are one refused
// key, and decoding starts over with the byte that broke them.
Decoded decodeInput(std::string_view bytes, bool complete, const KeyTable& table, Charset charset);

class TerminalInput {
public:
    using Clock = std::chrono::steady_clock;

    struct Event {
        enum class Kind : std::uint8_t {
            Key,      // `key`
            Suspend,  // Ctrl+Z
            Timeout,  // the deadline passed
            Signal,   // a caught signal came during the wait
            Closed,   // the terminal is gone or at end of file
        };
        Kind kind = Kind::Timeout;
        Key key;
    };

    // `escapeDelay`: how long an Esc waits for the rest of its sequence.
    TerminalInput(int fd, KeyTable table, Charset charset, std::chrono::milliseconds escapeDelay);

    // The escape delay: $ESCDELAY in milliseconds where it is a number, else
    // 50 ms.
    static std::chrono::milliseconds escapeDelayFromEnvironment();

    // The terminal's modes as they were before the first makeRaw; false when
    // they could not be read.
    bool saveModes();
    const termios* savedModes() const { return haveModes_ ? &modes_ : nullptr; }
    // Raw input: every byte as typed, no echo, no signals from keys, no
    // output processing.
    void makeRaw();
    // The modes as they were saved.
    void restoreModes();

    // True when a key is already waiting: decoded bytes in the queue, or
    // bytes the terminal holds unread.
    bool keyWaiting();
    // The next key, waiting until `deadline` at the latest; a caught signal
    // ends the wait early with Event::Kind::Signal. With `readKeys` false
    // the wait only lets time pass (and signals in).
    Event next(Clock::time_point deadline, bool readKeys = true);
    // Drops every byte typed ahead, read or not.
    void discard();

private:
    // Reads what the terminal holds; false at its end.
    bool fill();

    int fd_;
    KeyTable table_;
    Charset charset_;
    std::chrono::milliseconds escapeDelay_;
    std::string queue_;
    std::size_t head_ = 0;
    Clock::time_point lastByte_{};
    termios modes_{};
    bool haveModes_ = false;
};

}  // namespace zeph
