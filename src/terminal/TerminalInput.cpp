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

// One typed character at the start of `bytes`, in the locale's encoding.
Decoded character(std::string_view bytes, bool complete) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) {
        if (bytes[0] == kCtrlZ) return {Decoded::Kind::Suspend, Key::named(KeyName::Other), 1};
        return key(keyFromCharacter(first), 1);
    }
    // The longest start of a character, then whatever ends it.
    std::mbstate_t state{};
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        wchar_t wc = 0;
        const std::size_t r = std::mbrtowc(&wc, bytes.data() + n, 1, &state);
        if (r == static_cast<std::size_t>(-2)) continue;
        if (r == static_cast<std::size_t>(-1)) return key(Key::named(KeyName::Other), std::max<std::size_t>(n, 1));
        return key(keyFromCharacter(static_cast<char32_t>(wc)), n + 1);
    }
    if (!complete) return needMore();
    return key(Key::named(KeyName::Other), bytes.size());
}

// A control sequence after ESC [ (at `bytes[2]`): parameter bytes, then
// intermediate bytes, then one final byte.
Decoded controlSequence(std::string_view bytes, bool complete) {
    std::size_t i = 2;
    // X10 mouse report: ESC [ M and three bytes of button and position.
    if (i < bytes.size() && bytes[i] == 'M') {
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
    return key(Key::named(KeyName::Other), i + 1);
}

}  // namespace

void KeyTable::bind(std::string_view sequence, Key key) {
    if (sequence.size() < 2 || sequence[0] != kEsc) return;
    auto at = std::lower_bound(entries_.begin(), entries_.end(), sequence,
                               [](const auto& entry, std::string_view s) { return entry.first < s; });
    if (at != entries_.end() && at->first == sequence) return;
    entries_.insert(at, {std::string(sequence), key});
    longest_ = std::max(longest_, sequence.size());
}

void KeyTable::bindAll(std::vector<std::pair<std::string, Key>> bindings) {
    bindings.insert(bindings.begin(), std::make_move_iterator(entries_.begin()),
                    std::make_move_iterator(entries_.end()));
    // Sorted by sequence through their positions, which are cheap to move;
    // of the bindings of one sequence the first is kept.
    std::vector<std::uint16_t> order(bindings.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
        const int c = bindings[a].first.compare(bindings[b].first);
        return c != 0 ? c < 0 : a < b;
    });
    entries_.clear();
    entries_.reserve(order.size());
    for (const std::uint16_t i : order) {
        std::string& sequence = bindings[i].first;
        if (sequence.size() < 2 || sequence[0] != kEsc) continue;
        if (!entries_.empty() && entries_.back().first == sequence) continue;
        longest_ = std::max(longest_, sequence.size());
        entries_.emplace_back(std::move(sequence), bindings[i].second);
    }
}

const Key* KeyTable::find(std::string_view sequence) const {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), sequence,
                               [](const auto& entry, std::string_view s) { return entry.first < s; });
    return at != entries_.end() && at->first == sequence ? &at->second : nullptr;
}

bool KeyTable::extends(std::string_view prefix) const {
    auto at = std::upper_bound(entries_.begin(), entries_.end(), prefix,
                               [](std::string_view s, const auto& entry) { return s < entry.first; });
    return at != entries_.end() && at->first.size() > prefix.size() && at->first.starts_with(prefix);
}

KeyTable terminalKeyTable(std::string (*lookUp)(const char* name)) {
    std::vector<std::pair<std::string, Key>> bindings;
    bindings.reserve(128);
    // The keypad types its characters, whatever the terminfo entry calls
    // these sequences (ka1 and the like stand for cursor movements there).
    for (const KeypadSequence& s : keypadSequences()) {
        bindings.emplace_back(s.sequence, Key::character(static_cast<std::uint8_t>(s.character)));
    }
    static constexpr std::pair<const char*, KeyName> kCapabilities[] = {
        {"kcuu1", KeyName::Up},        {"kcud1", KeyName::Down},    {"kcub1", KeyName::Left},
        {"kcuf1", KeyName::Right},     {"khome", KeyName::Home},    {"kend", KeyName::End},
        {"kpp", KeyName::PageUp},      {"knp", KeyName::PageDown},  {"kich1", KeyName::Ins},
        {"kdch1", KeyName::Del},       {"kent", KeyName::Enter},    {"kLFT5", KeyName::CtrlLeft},
        {"kRIT5", KeyName::CtrlRight}, {"kEND5", KeyName::CtrlEnd}, {"ka1", KeyName::Home},
        {"ka3", KeyName::PageUp},      {"kc1", KeyName::End},       {"kc3", KeyName::PageDown},
        {"kfnd", KeyName::Home},       {"kslt", KeyName::End},      {"kf1", KeyName::F1},
        {"kf2", KeyName::F2},          {"kf3", KeyName::F3},        {"kf4", KeyName::F4},
        {"kf5", KeyName::F5},          {"kf6", KeyName::F6},        {"kf7", KeyName::F7},
        {"kf8", KeyName::F8},          {"kf9", KeyName::F9},        {"kf10", KeyName::F10},
        {"kf11", KeyName::F11},        {"kf12", KeyName::F12},
    };
    for (const auto& [name, k] : kCapabilities) bindings.emplace_back(lookUp(name), Key::named(k));
    for (const KeySequence& s : extraKeySequences()) bindings.emplace_back(s.sequence, Key::named(s.key));
    KeyTable table;
    table.bindAll(std::move(bindings));
    return table;
}

Decoded decodeInput(std::string_view bytes, bool complete, const KeyTable& table) {
    if (bytes.empty()) return needMore();
    if (bytes[0] != kEsc) return character(bytes, complete);
    if (bytes.size() == 1) return complete ? key(Key::named(KeyName::Esc), 1) : needMore();
    // A key the table knows; the longest one wins.
    const std::size_t reach = std::min(bytes.size(), table.longest());
    for (std::size_t n = reach; n >= 2; --n) {
        if (const Key* k = table.find(bytes.substr(0, n))) {
            if (n == bytes.size() && !complete && table.extends(bytes)) return needMore();
            return key(*k, n);
        }
    }
    if (!complete && bytes.size() <= table.longest() && table.extends(bytes)) return needMore();
    const char second = bytes[1];
    if (second == '[' || second == 'O') {
        if (bytes.size() == 2) return complete ? key(Key::alt(static_cast<std::uint8_t>(second)), 2) : needMore();
        if (second == '[') return controlSequence(bytes, complete);
        // SS3: an optional modifier, then one final byte.
        std::size_t i = 2;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
        if (i == bytes.size()) return complete ? key(Key::named(KeyName::Other), i) : needMore();
        if (bytes[i] < 0x40 || bytes[i] > 0x7E) return key(Key::named(KeyName::Other), i);
        return key(Key::named(KeyName::Other), i + 1);
    }
    if (second == kEsc) {
        // Esc before a sequence: Alt with a key that has no character.
        if (bytes.size() > 2) {
            const Decoded rest = decodeInput(bytes.substr(1), complete, table);
            if (rest.kind == Decoded::Kind::NeedMore) return rest;
            if (rest.kind == Decoded::Kind::Key && rest.length > 1 && rest.key.name != KeyName::Alt)
                return key(Key::named(KeyName::Other), rest.length + 1);
        } else if (!complete) {
            return needMore();
        }
        return key(Key::alt(0x1B), 2);
    }
    // Alt with a typed key.
    const Decoded typed = character(bytes.substr(1), complete);
    if (typed.kind == Decoded::Kind::NeedMore) return typed;
    const std::size_t length = typed.length + 1;
    if (typed.key.isChar()) return key(Key::alt(typed.key.ch), length);
    // Enter, Tab, Backspace and the other control keys: their control codes.
    const auto code = static_cast<unsigned char>(second);
    return key(Key::alt(typed.length == 1 && code < 0x80 ? code : 0), length);
}

TerminalInput::TerminalInput(int fd, KeyTable table, std::chrono::milliseconds escapeDelay)
    : fd_(fd), table_(std::move(table)), escapeDelay_(escapeDelay) {}

std::chrono::milliseconds TerminalInput::escapeDelayFromEnvironment() {
    const char* text = std::getenv("ESCDELAY");
    if (text != nullptr && text[0] != '\0') {
        char* end = nullptr;
        errno = 0;
        const long ms = std::strtol(text, &end, 10);
        if (errno == 0 && *end == '\0' && ms >= 0 && ms <= 60000) return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(50);
}

bool TerminalInput::saveModes() {
    haveModes_ = tcgetattr(fd_, &modes_) == 0;
    return haveModes_;
}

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
        const Decoded d = decodeInput(std::string_view(queue_).substr(head_), false, table_);
        if (d.kind != Decoded::Kind::NeedMore) return true;
    }
    int unread = 0;
    return ioctl(fd_, FIONREAD, &unread) == 0 && unread > 0;
}

bool TerminalInput::fill() {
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
        if (n < 0 && errno == EINTR && ++interrupted < 1000) continue;
        // Nothing after all is no end; an end of file or an error is.
        return n < 0 && errno == EAGAIN;
    }
}

TerminalInput::Event TerminalInput::next(Clock::time_point deadline, bool readKeys) {
    for (;;) {
        Clock::time_point until = deadline;
        if (readKeys && head_ < queue_.size()) {
            const std::string_view bytes = std::string_view(queue_).substr(head_);
            const bool complete = Clock::now() >= lastByte_ + escapeDelay_;
            const Decoded d = decodeInput(bytes, complete, table_);
            if (d.kind != Decoded::Kind::NeedMore) {
                head_ += d.length;
                if (d.kind == Decoded::Kind::Ignored) continue;
                if (d.kind == Decoded::Kind::Suspend) return {Event::Kind::Suspend, d.key};
                return {Event::Kind::Key, d.key};
            }
            until = std::min(until, lastByte_ + escapeDelay_);
        }
        const Clock::time_point now = Clock::now();
        const bool forever = until == Clock::time_point::max();
        timespec wait{};
        if (!forever) {
            const auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(until - now, Clock::duration(0)));
            wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
        }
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
                continue;
            }
            return {Event::Kind::Closed, Key{}};
        }
    }
}

void TerminalInput::discard() {
    tcflush(fd_, TCIFLUSH);
    queue_.clear();
    head_ = 0;
}

}  // namespace zeph
