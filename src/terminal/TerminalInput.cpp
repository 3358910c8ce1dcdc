/*
 * Turns the bytes of a raw terminal into keys. Bytes gather in one queue, which `next` fills from
 * the descriptor and decodes from its head, removing bytes only once they are decided. A sequence
 * that could still grow stays queued until more bytes come or the escape delay since the last read
 * runs out; the decoder itself keeps no state and is told this through `complete`. Modes must be
 * saved before they are made raw or put back, since both steps do nothing without a saved copy.
 */
#include "terminal/TerminalInput.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "terminal/TerminalMapping.h"
#include "terminal/TerminalRestore.h"

namespace zeph {
namespace {

constexpr char kEsc = '\033';
constexpr char kCtrlZ = 0x1A;

Decoded key(Key k, std::size_t length) { return {Decoded::Kind::Key, k, length}; }
Decoded ignored(std::size_t length) { return {Decoded::Kind::Ignored, Key{}, length}; }
Decoded needMore() { return {}; }

// One character of UTF-8 at the start of `bytes` (its first byte above
// 127), read as the C library reads UTF-8: up to six bytes; a byte that
// cannot come where it is breaks the character before it; a character
// written with more bytes than it needs, or a surrogate, is refused with its
// last byte, which starts over.
Decoded utf8Character(std::string_view bytes, bool complete) {
    // Unsigned, because a plain char may be signed and bytes above 127 would then fail every range
    // test below.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t extra = 0;
    // 0xC0 and 0xC1 are left out: they could only start two-byte forms of characters below 0x80.
    // They end in the last branch as one refused byte.
    if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        extra = 3;
    } else if (lead >= 0xF8 && lead < 0xFC) {
        extra = 4;
    } else if (lead >= 0xFC && lead < 0xFE) {
        extra = 5;
    } else {
        return key(Key::named(KeyName::Other), 1);
    }
    // The mask keeps the lead byte's value bits: 0x1F for one extra byte, 0x0F for two, down to
    // 0x01 for five. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t c = lead & (0x3FU >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        if (k == bytes.size()) return complete ? key(Key::named(KeyName::Other), k) : needMore();
        const auto next = static_cast<unsigned char>(bytes[k]);
        // A length of k leaves the byte that broke the character in the queue, so an Esc or a
        // letter after a broken start still counts as itself.
        if ((next & 0xC0) != 0x80) return key(Key::named(KeyName::Other), k);
        c = (c << 6) | (next & 0x3FU);
    }
    // The least character each length is for.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    // E0 80 80 gives 0, less than 0x800, so two bytes are refused here and the last 80 is refused
    // by the next call: two refused keys in all.
    if (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF)) return key(Key::named(KeyName::Other), extra);
    return key(keyFromCharacter(c), extra + 1);
}

// One character at the start of `bytes` (its first byte above 127) in the
// locale's multibyte encoding.
Decoded localeCharacter(std::string_view bytes, bool complete) {
    // The longest start of a character, then whatever ends it.
    std::mbstate_t state{};
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        wchar_t wc = 0;
        // One byte at a time, so that the exact length of the character or of its broken start is
        // known; `state` carries the partial character between calls.
        const std::size_t r = std::mbrtowc(&wc, bytes.data() + n, 1, &state);
        if (r == static_cast<std::size_t>(-2)) continue;
        // The byte at n broke the character and is left for the next call, unless it is the first:
        // at least one byte must go, or decoding would never move on.
        if (r == static_cast<std::size_t>(-1)) return key(Key::named(KeyName::Other), std::max<std::size_t>(n, 1));
        return key(keyFromCharacter(static_cast<char32_t>(wc)), n + 1);
    }
    if (!complete) return needMore();
    return key(Key::named(KeyName::Other), bytes.size());
}

// One typed character at the start of `bytes`.
Decoded character(std::string_view bytes, bool complete, Charset charset) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) {
        // Raw mode turns off the terminal's own signal keys, so Ctrl+Z arrives as a byte and has
        // to be reported here. After an Esc only the key is looked at, which makes it Alt with
        // code 0x1A and no suspend.
        if (bytes[0] == kCtrlZ) return {Decoded::Kind::Suspend, Key::named(KeyName::Other), 1};
        return key(keyFromCharacter(first), 1);
    }
    switch (charset) {
    case Charset::Utf8: return utf8Character(bytes, complete);
    case Charset::Locale: return localeCharacter(bytes, complete);
    case Charset::Ascii: break;
    }
    return key(Key::named(KeyName::Other), 1);
}

// A control sequence after ESC [ (at `bytes[2]`): parameter bytes, then
// intermediate bytes, then one final byte.
Decoded controlSequence(std::string_view bytes, bool complete) {
    std::size_t i = 2;
    // X10 mouse report: ESC [ M and three bytes of button and position.
    if (i < bytes.size() && bytes[i] == 'M') {
        // This form has to be taken before the general scan, which would end at the M and leave
        // the three data bytes to be read as typed keys. When no more bytes are coming, a short
        // report is swallowed as far as it goes.
        if (bytes.size() < 6 && !complete) return needMore();
        return ignored(std::min<std::size_t>(bytes.size(), 6));
    }
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    if (i == bytes.size()) {
        if (!complete) return needMore();
        return key(Key::named(KeyName::Other), i);
    }
    const char final = bytes[i];
    if (final < 0x40 || final > 0x7E) return key(Key::named(KeyName::Other), i);  // broken off: ends before it
    // Focus reports (ESC [ I, ESC [ O) and the mouse's other report forms
    // (ESC [ < ... M or m, ESC [ ... M): the game asks for none of them.
    if ((i == 2 && (final == 'I' || final == 'O')) || final == 'M' || final == 'm') return ignored(i + 1);
    // A well-formed sequence that nobody bound is one refused key, taken whole so that its
    // parameters do not appear as typed text.
    return key(Key::named(KeyName::Other), i + 1);
}

}  // namespace

void KeyTable::bind(std::string_view sequence, Key key) {
    // Empty strings end here too, so capabilities the terminal lacks can be passed in unchecked.
    // Sequences without a leading Esc would be useless, as the decoder consults the table only
    // after an Esc.
    if (sequence.size() < 2 || sequence[0] != kEsc) return;
    entries_.emplace_back(std::string(sequence), key);
}

// The pointer goes into the table's vector, so a later `bind` may leave it dangling.
const Key* KeyTable::find(std::string_view sequence) const {
    for (const auto& [bound, key] : entries_) {
        if (bound == sequence) return &key;
    }
    return nullptr;
}

bool KeyTable::extends(std::string_view prefix) const {
    return std::ranges::any_of(entries_, [prefix](const auto& entry) {
        return entry.first.size() > prefix.size() && entry.first.starts_with(prefix);
    });
}

// Only a strictly longer sequence replaces the match, which lets the first of several equal
// bindings win. A sequence exactly as long as the input can be the key but does not count as
// `longer`: with ESC O A bound, ESC O gives no key and `longer` true.
KeyTable::Match KeyTable::match(std::string_view bytes) const {
    Match m;
    for (const auto& [bound, key] : entries_) {
        if (bound.size() > bytes.size()) {
            m.longer = m.longer || std::string_view(bound).starts_with(bytes);
        } else if (bound.size() > m.length && bytes.starts_with(bound)) {
            m.key = &key;
            m.length = bound.size();
        }
    }
    return m;
}

KeyTable terminalKeyTable(std::string_view (*lookUp)(Capability which)) {
    KeyTable table;
    // The keypad types its characters, whatever the terminfo entry calls
    // these sequences (ka1 and the like stand for cursor movements there).
    for (const KeypadSequence& s : keypadSequences()) {
        table.bind(s.sequence, Key::character(static_cast<std::uint8_t>(s.character)));
    }
    static constexpr std::pair<Capability, KeyName> kCapabilities[] = {
        {Capability::kcuu1, KeyName::Up},        {Capability::kcud1, KeyName::Down},
        {Capability::kcub1, KeyName::Left},      {Capability::kcuf1, KeyName::Right},
        {Capability::khome, KeyName::Home},      {Capability::kend, KeyName::End},
        {Capability::kpp, KeyName::PageUp},      {Capability::knp, KeyName::PageDown},
        {Capability::kich1, KeyName::Ins},       {Capability::kdch1, KeyName::Del},
        {Capability::kent, KeyName::Enter},      {Capability::kLFT5, KeyName::CtrlLeft},
        {Capability::kRIT5, KeyName::CtrlRight}, {Capability::kEND5, KeyName::CtrlEnd},
        {Capability::ka1, KeyName::Home},        {Capability::ka3, KeyName::PageUp},
        {Capability::kc1, KeyName::End},         {Capability::kc3, KeyName::PageDown},
        {Capability::kfnd, KeyName::Home},       {Capability::kslt, KeyName::End},
        {Capability::kf1, KeyName::F1},          {Capability::kf2, KeyName::F2},
        {Capability::kf3, KeyName::F3},          {Capability::kf4, KeyName::F4},
        {Capability::kf5, KeyName::F5},          {Capability::kf6, KeyName::F6},
        {Capability::kf7, KeyName::F7},          {Capability::kf8, KeyName::F8},
        {Capability::kf9, KeyName::F9},          {Capability::kf10, KeyName::F10},
        {Capability::kf11, KeyName::F11},        {Capability::kf12, KeyName::F12},
    };
    // Bound after the keypad, so a terminal whose ka1 is ESC O w still types 7 with it rather than
    // moving Home.
    for (const auto& [which, k] : kCapabilities) table.bind(lookUp(which), Key::named(k));
    for (const KeySequence& s : extraKeySequences()) table.bind(s.sequence, Key::named(s.key));
    return table;
}

Decoded decodeInput(std::string_view bytes, bool complete, const KeyTable& table, Charset charset) {
    if (bytes.empty()) return needMore();
    if (bytes[0] != kEsc) return character(bytes, complete, charset);
    // A lone Esc may be the key or the start of a sequence; only the passing of the escape delay
    // tells them apart.
    if (bytes.size() == 1) return complete ? key(Key::named(KeyName::Esc), 1) : needMore();
    // A key the table knows; the longest one wins.
    const KeyTable::Match known = table.match(bytes);
    if (known.key != nullptr) {
        // The input is a whole key and also the start of a longer one. It waits for the rest, and
        // once the delay has passed the shorter key is taken.
        if (known.length == bytes.size() && !complete && known.longer) return needMore();
        return key(*known.key, known.length);
    }
    if (!complete && known.longer) return needMore();
    const char second = bytes[1];
    if (second == '[' || second == 'O') {
        // With nothing after it, ESC [ or ESC O can only be Alt with that character.
        if (bytes.size() == 2) return complete ? key(Key::alt(static_cast<std::uint8_t>(second)), 2) : needMore();
        if (second == '[') return controlSequence(bytes, complete);
        // SS3: an optional modifier, then one final byte.
        std::size_t i = 2;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
        if (i == bytes.size()) return complete ? key(Key::named(KeyName::Other), i) : needMore();
        // The byte that breaks the sequence is not counted, so it is decoded afresh.
        if (bytes[i] < 0x40 || bytes[i] > 0x7E) return key(Key::named(KeyName::Other), i);
        return key(Key::named(KeyName::Other), i + 1);
    }
    if (second == kEsc) {
        // Esc before a sequence: Alt with a key that has no character.
        if (bytes.size() > 2) {
            // The rest is decoded as if the first Esc were not there. ESC ESC [ A gives Up with
            // length 3, hence one refused key of 4 bytes. ESC ESC x gives Alt+x, which is turned
            // down here: the two Escs become Alt with Esc, and x is typed by itself afterwards.
            const Decoded rest = decodeInput(bytes.substr(1), complete, table, charset);
            if (rest.kind == Decoded::Kind::NeedMore) return rest;
            if (rest.kind == Decoded::Kind::Key && rest.length > 1 && rest.key.name != KeyName::Alt)
                return key(Key::named(KeyName::Other), rest.length + 1);
        } else if (!complete) {
            return needMore();
        }
        return key(Key::alt(0x1B), 2);
    }
    // Alt with a typed key.
    const Decoded typed = character(bytes.substr(1), complete, charset);
    // The character after the Esc can itself be cut short, as with the first byte of a two-byte
    // UTF-8 letter.
    if (typed.kind == Decoded::Kind::NeedMore) return typed;
    const std::size_t length = typed.length + 1;
    if (typed.key.isChar()) return key(Key::alt(typed.key.ch), length);
    // Enter, Tab, Backspace and the other control keys: their control codes.
    const auto code = static_cast<unsigned char>(second);
    // Alt with Enter carries 0x0D. A refused character above 127 has no such code and carries 0.
    return key(Key::alt(typed.length == 1 && code < 0x80 ? code : 0), length);
}

TerminalInput::TerminalInput(int fd, KeyTable table, Charset charset, std::chrono::milliseconds escapeDelay)
    : fd_(fd), table_(std::move(table)), charset_(charset), escapeDelay_(escapeDelay) {}

std::chrono::milliseconds TerminalInput::escapeDelayFromEnvironment() {
    const char* text = std::getenv("ESCDELAY");
    if (text != nullptr && text[0] != '\0') {
        char* end = nullptr;
        errno = 0;
        const long ms = std::strtol(text, &end, 10);
        // The text must be a number to its last character: "25" is taken, while "25ms", negative
        // values and anything above 60000 fall back to the default. Zero is allowed and makes a
        // lone Esc count at once.
        if (errno == 0 && *end == '\0' && ms >= 0 && ms <= 60000) return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(50);
}

bool TerminalInput::saveModes() {
    haveModes_ = tcgetattr(fd_, &modes_) == 0;
    return haveModes_;
}

// With canonical mode off and VMIN 1, a read returns as soon as one byte is there. Clearing ISTRIP
// and choosing CS8 keep the eighth bit, which UTF-8 needs; clearing IXON lets Ctrl+S and Ctrl+Q
// through as keys.
void TerminalInput::makeRaw() {
    if (!haveModes_) return;
    termios raw = modes_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSADRAIN lets pending output go out under the old modes first and keeps typed input. That
    // wait can be interrupted by a signal, hence the repeat.
    while (tcsetattr(fd_, TCSADRAIN, &raw) != 0 && errno == EINTR) {
    }
}

void TerminalInput::restoreModes() {
    if (!haveModes_) return;
    while (tcsetattr(fd_, TCSADRAIN, &modes_) != 0 && errno == EINTR) {
    }
}

bool TerminalInput::keyWaiting() {
    if (head_ < queue_.size()) {
        // Nothing is removed from the queue. As `complete` is false, a lone Esc does not count as
        // waiting until something follows it.
        const Decoded d = decodeInput(std::string_view(queue_).substr(head_), false, table_, charset_);
        if (d.kind != Decoded::Kind::NeedMore) return true;
    }
    int unread = 0;
    return ioctl(fd_, FIONREAD, &unread) == 0 && unread > 0;
}

bool TerminalInput::fill() {
    // The storage is reclaimed only when every byte has been used; otherwise new bytes go behind
    // the undecided ones.
    if (head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
    }
    char buffer[4096];
    for (int interrupted = 0;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            queue_.append(buffer, static_cast<std::size_t>(n));
            lastByte_ = Clock::now();
            return true;
        }
        // An interrupted read is repeated, but the thousandth interruption in one call is treated
        // as the end, so the loop cannot run forever.
        if (n < 0 && errno == EINTR && ++interrupted < 1000) continue;
        // Nothing after all is no end; an end of file or an error is.
        return n < 0 && errno == EAGAIN;
    }
}

// Queued bytes are decoded before any wait, so a key already read is returned even if the deadline
// has passed. Each pass works out its wait anew from the fixed deadline, so ignored reports do not
// prolong it.
TerminalInput::Event TerminalInput::next(Clock::time_point deadline, bool readKeys) {
    for (;;) {
        Clock::time_point until = deadline;
        if (readKeys && head_ < queue_.size()) {
            const std::string_view bytes = std::string_view(queue_).substr(head_);
            const bool complete = Clock::now() >= lastByte_ + escapeDelay_;
            const Decoded d = decodeInput(bytes, complete, table_, charset_);
            if (d.kind != Decoded::Kind::NeedMore) {
                head_ += d.length;
                if (d.kind == Decoded::Kind::Ignored) continue;
                if (d.kind == Decoded::Kind::Suspend) return {Event::Kind::Suspend, d.key};
                return {Event::Kind::Key, d.key};
            }
            // Undecided bytes shorten the wait to the end of their escape delay.
            until = std::min(until, lastByte_ + escapeDelay_);
        }
        const Clock::time_point now = Clock::now();
        const bool forever = until == Clock::time_point::max();
        timespec wait{};
        if (!forever) {
            // A time already past becomes a wait of zero, which still polls the terminal once. 1.5
            // seconds is split into 1 second and 500000000 nanoseconds.
            const auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(until - now, Clock::duration(0)));
            wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
        }
        // ppoll puts the signal mask in force together with the wait, so a signal blocked until
        // then and let through by the mask cannot slip in unnoticed just before it. Without
        // `readKeys` no descriptor is watched.
        pollfd wanted{fd_, POLLIN, 0};
        const int r =
            ppoll(readKeys ? &wanted : nullptr, readKeys ? 1 : 0, forever ? nullptr : &wait, waitSignalMask());
        if (r < 0) {
            if (errno == EINTR) return {Event::Kind::Signal, Key{}};
            return {Event::Kind::Closed, Key{}};
        }
        if (r == 0) {
            if (until == deadline) return {Event::Kind::Timeout, Key{}};
            continue;  // the escape delay passed: decided above
        }
        if ((wanted.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0 && !fill()) {
            if (head_ < queue_.size()) {
                // What came before the end still counts, an Esc as itself.
                lastByte_ = Clock::time_point{};
                // The zero time makes the escape delay count as long past, so the next pass must
                // decide something. The queue shrinks this way until it is empty and Closed is
                // returned.
                continue;
            }
            return {Event::Kind::Closed, Key{}};
        }
    }
}

void TerminalInput::discard() {
    // Drops what the terminal driver holds; the queue, with bytes already read, has to be emptied
    // separately.
    tcflush(fd_, TCIFLUSH);
    queue_.clear();
    head_ = 0;
}

}  // namespace zeph
