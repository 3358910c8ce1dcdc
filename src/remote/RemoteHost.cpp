/*
 * Plays screen, keyboard, printer and sound over a packet socket. Messages go out through send,
 * which first flushes printed text still waiting, so the page gets things in the program's order.
 * Packets come in through receive, which the key waits and sleeps call, so a request to repaint is
 * answered during those too. Once the connection fails, closed_ stays set: messages are dropped
 * quietly, queued keys are still handed out, and then the next wait for a key throws InputClosed.
 * The speaker sleeps through the host, so keys are gathered while a tune plays.
 */
#include "remote/RemoteHost.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "host/Cp437.h"
#include "remote/RemoteProtocol.h"

namespace zeph {

namespace {

// The longest packet the server sends: a keys message of the longest lines.
constexpr std::size_t kMaxPacket = remote::kMaxClientMessage + 16;

void appendNumber(std::string& out, long value) { out += std::to_string(value); }

}  // namespace

RemoteHost::RemoteHost(int fd, Options options) : fd_(fd), options_(options) {}

RemoteHost::~RemoteHost() {
    sendPrinted();
    if (fd_ >= 0) ::close(fd_);
}

// Steady, so a change of the system's time moves no deadline or tone.
std::int64_t RemoteHost::nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void RemoteHost::send(std::string_view message) {
    sendPrinted();
    sendPacket(message);
}

// Uses sendPacket, as send would call back here before printed_ is cleared and never end.
void RemoteHost::sendPrinted() {
    // Cut into pieces well below a packet's limit.
    constexpr std::size_t kPiece = 4096;
    // 10000 bytes go out as pieces of 4096, 4096 and 1808.
    for (std::size_t at = 0; at < printed_.size(); at += kPiece) {
        sendPacket(R"({"t":"print","text":)" +
                   remote::jsonString(printoutText(std::string_view(printed_).substr(at, kPiece))) + "}");
    }
    printed_.clear();
}

void RemoteHost::sendPacket(std::string_view packet) {
    if (closed_) return;
    for (;;) {
        // MSG_NOSIGNAL turns a vanished reader into an error here; otherwise SIGPIPE could end the
        // process.
        const ssize_t n = ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL);
        if (n >= 0) return;
        if (errno == EINTR) continue;
        closed_ = true;
        return;
    }
}

void RemoteHost::sendScreen(bool whole) {
    std::string out = R"({"t":"screen","rows":)" + std::to_string(kRows) + R"(,"columns":)" + std::to_string(kColumns) +
                      R"(,"runs":[)";
    bool anyRun = false;
    const std::size_t count = current_.cells.size();
    std::size_t i = 0;
    auto changed = [&](std::size_t k) { return whole || !pageHasScreen_ || current_.cells[k] != shown_.cells[k]; };
    while (i < count) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        // A run of changed cells; up to two unchanged ones between changes
        // go along, which is shorter than starting a new run.
        std::size_t last = i;
        // With cells 10 and 13 changed, 13 - 10 is 3 and one run covers 10 to 13; with 10 and 14
        // the run ends at 10.
        for (std::size_t k = i + 1; k < count && k - last <= 3; ++k) {
            if (changed(k)) last = k;
        }
        if (anyRun) out += ',';
        anyRun = true;
        out += '[';
        appendNumber(out, static_cast<long>(i));
        for (std::size_t k = i; k <= last; ++k) {
            out += ',';
            appendNumber(out, static_cast<long>(cp437ToUnicode(current_.cells[k].ch)));
            out += ',';
            appendNumber(out, current_.cells[k].attr);
        }
        out += ']';
        i = last + 1;
    }
    const bool cursorMoved = !pageHasScreen_ || current_.cursorRow != shown_.cursorRow ||
                             current_.cursorColumn != shown_.cursorColumn || current_.cursor != shown_.cursor;
    if (!anyRun && !cursorMoved && !whole) return;
    out += R"(],"cursor":[)";
    appendNumber(out, current_.cursorRow);
    out += ',';
    appendNumber(out, current_.cursorColumn);
    out += ',';
    appendNumber(out, static_cast<long>(current_.cursor));
    out += "]}";
    send(out);
    // The next difference is taken against shown_, so it has to follow what was sent.
    shown_ = current_;
    pageHasScreen_ = true;
}

void RemoteHost::present(const Screen& screen) {
    current_ = screen;
    presented_ = true;
    sendScreen(false);
}

bool RemoteHost::receive(int milliseconds) {
    sendPrinted();
    if (closed_) throw InputClosed();
    pollfd p{fd_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return false;
    // A packet longer than the buffer would lose its tail, as a packet socket keeps nothing of it
    // for the next read.
    std::string packet(kMaxPacket, '\0');
    ssize_t n = 0;
    do {
        n = ::recv(fd_, packet.data(), packet.size(), 0);
    } while (n < 0 && errno == EINTR);
    // Zero is the other end closing. Past this check the packet has at least one byte, so
    // packet[0] exists.
    if (n <= 0) {
        closed_ = true;
        throw InputClosed();
    }
    packet.resize(static_cast<std::size_t>(n));
    if (packet[0] == 'K') {
        std::vector<Key> keys;
        std::string error;
        // The server has checked them; a packet that is not keys is dropped.
        if (remote::parseKeyLines(std::string_view(packet).substr(1), keys, error)) {
            keys_.insert(keys_.end(), keys.begin(), keys.end());
        }
    } else if (packet[0] == 'R') {
        // Before the first present there is nothing to show, and that present sends all cells
        // anyway, pageHasScreen_ being false.
        if (presented_) sendScreen(true);
    }
    // True means a packet came, not a key, so callers look at keys_ again.
    return true;
}

Key RemoteHost::nextKey() {
    while (keys_.empty()) receive(-1);
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<Key> RemoteHost::keyWithin(int milliseconds) {
    const std::int64_t deadline = nowMicros() + static_cast<std::int64_t>(milliseconds) * 1000;
    while (keys_.empty()) {
        // Rounded up: 400 microseconds left make 1 millisecond, where rounding down would give up
        // early.
        const std::int64_t left = (deadline - nowMicros() + 999) / 1000;
        if (left <= 0 || !receive(static_cast<int>(left))) break;
    }
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

void RemoteHost::discardTypeAhead() {
    // Key packets already waiting in the socket are taken in first, so that clearing the queue
    // drops them too.
    while (!closed_ && receive(0)) {
    }
    keys_.clear();
}

void RemoteHost::bell() { send(R"({"t":"bell"})"); }

void RemoteHost::printerWrite(std::string_view bytes) { printed_ += bytes; }

double RemoteHost::secondsSinceMidnight() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(now.tv_nsec) / 1e9;
}

void RemoteHost::activity(Activity what) {
    const char* name = "menu";
    switch (what) {
    case Activity::Menu: name = "menu"; break;
    case Activity::Game: name = "game"; break;
    case Activity::WordFiles: name = "word files"; break;
    case Activity::Instructions: name = "instructions"; break;
    }
    send(std::string(R"({"t":"activity","name":")") + name + R"("})");
}

void RemoteHost::sleepUntil(std::int64_t micros) {
    // Keys that arrive meanwhile are kept; a page that comes back is shown
    // the screen at once.
    for (std::int64_t now = nowMicros(); now < micros; now = nowMicros()) {
        if (closed_) {
            // On a closed connection receive would throw at once and the loop would spin, so the
            // rest is slept in one go.
            std::this_thread::sleep_for(std::chrono::microseconds(micros - now));
            return;
        }
        try {
            // Rounded up, since a remainder under a millisecond would become 0 and poll without
            // sleeping.
            receive(static_cast<int>((micros - now + 999) / 1000));
        } catch (const InputClosed&) {
            // Told at the next wait for a key; the pause itself runs out.
        }
    }
}

void RemoteHost::pause(int milliseconds) {
    if (milliseconds > 0) sleepUntil(nowMicros() + static_cast<std::int64_t>(milliseconds) * 1000);
}

void RemoteSpeaker::sleepUntil(std::int64_t micros) { host_.sleepUntil(micros); }

void RemoteSpeaker::append(SoundEntry entry) {
    while (timeline_.full(RemoteHost::nowMicros())) sleepUntil(timeline_.nextStart(RemoteHost::nowMicros()));
    // One reading serves both the slot and the delay sent, so they count from the same moment: a
    // start 2500 microseconds ahead goes out as 2.5 ms.
    const std::int64_t now = RemoteHost::nowMicros();
    timeline_.forget(now);
    const SoundTimeline::Slot& slot = timeline_.append(entry, now);
    std::string out = R"({"t":"tone","f":)";
    out += std::to_string(entry.frequency);
    out += R"(,"in":)";
    out += std::to_string(static_cast<double>(slot.startMicros - now) / 1000.0);
    out += R"(,"ms":)";
    out += std::to_string(static_cast<double>(slot.endMicros - slot.startMicros) / 1000.0);
    out += '}';
    host_.send(out);
}

bool RemoteSpeaker::roomWithin(int milliseconds) {
    const std::int64_t now = RemoteHost::nowMicros();
    if (!timeline_.full(now)) return true;
    // Wakes at the earlier of the next start and the time limit; a negative limit counts as 0.
    sleepUntil(std::min(timeline_.nextStart(now), now + std::int64_t{std::max(milliseconds, 0)} * 1000));
    return !timeline_.full(RemoteHost::nowMicros());
}

void RemoteSpeaker::waitUntilDrained() {
    if (busy()) sleepUntil(timeline_.end());
}

bool RemoteSpeaker::busy() { return timeline_.busy(RemoteHost::nowMicros()); }

void RemoteSpeaker::stop() {
    timeline_.stop(RemoteHost::nowMicros());
    // The page already holds the tones sent ahead, so clearing the time line alone would leave
    // them sounding.
    host_.send(R"({"t":"silence"})");
}

}  // namespace zeph
