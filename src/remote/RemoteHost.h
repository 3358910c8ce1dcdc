// A machine on the other side of a connection: the game server hands a
// session's program one end of a socket pair. The screen goes out as the
// cells that changed, tunes as entries for the page's audio clock, printed
// bytes as text for its printer panel; key presses come in. The messages are
// those of remote/RemoteProtocol.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "host/Host.h"
#include "host/SoundTimeline.h"
#include "host/Speaker.h"

namespace zeph {

class RemoteHost;

// The sound queue as a time line on this process's clock; each entry goes to
// the page when it is appended, with its start from now, so the page
// schedules it on its audio clock. Waits sleep until their moment, so the
// timing holds whether the page plays sound or not.
class RemoteSpeaker : public Speaker {
public:
    explicit RemoteSpeaker(RemoteHost& host) : host_(host) {}
    void append(SoundEntry entry) override;
    bool roomWithin(int milliseconds) override;
    void waitUntilDrained() override;
    bool busy() override;
    void stop() override;

private:
    void sleepUntil(std::int64_t micros);

    RemoteHost& host_;
    SoundTimeline timeline_;
};

class RemoteHost : public Host {
public:
    struct Options {
        bool monochrome = false;
    };
    // `fd` is a SOCK_SEQPACKET socket; the host owns it from now on.
    RemoteHost(int fd, Options options);
    ~RemoteHost() override;
    RemoteHost(const RemoteHost&) = delete;
    RemoteHost& operator=(const RemoteHost&) = delete;

    void present(const Screen& screen) override;
    Key nextKey() override;
    std::optional<Key> keyWithin(int milliseconds) override;
    void discardTypeAhead() override;
    bool monochrome() override { return options_.monochrome; }
    void bell() override;
    Speaker& speaker() override { return speaker_; }
    // The bytes go to the page's printer panel (at the next wait, as the
    // printer has no faults to report here); nothing is written on the
    // server, where every session shares one directory.
    void printerWrite(std::string_view bytes) override;
    double secondsSinceMidnight() override;
    void pause(int milliseconds) override;
    // Tells the page, which names it in its title.
    void activity(Activity what) override;

    // Sends one message, after the printed bytes not yet sent; a connection
    // that is gone is noticed at the next wait for a key.
    void send(std::string_view message);
    // This process's clock, in microseconds.
    static std::int64_t nowMicros();
    // Waits until `micros`, taking in what arrives meanwhile.
    void sleepUntil(std::int64_t micros);

private:
    // Waits up to `milliseconds` (-1: for ever) for a packet and takes it in;
    // false when the time ran out. Throws InputClosed at the connection's end.
    bool receive(int milliseconds);
    void sendScreen(bool whole);
    void sendPacket(std::string_view packet);
    // Printed bytes go out together, before the next other message or wait.
    void sendPrinted();

    int fd_;
    Options options_;
    RemoteSpeaker speaker_{*this};
    std::deque<Key> keys_;
    Screen shown_;    // what the page shows
    Screen current_;  // what the program presented last
    bool presented_ = false;
    bool pageHasScreen_ = false;
    bool closed_ = false;
    std::string printed_;  // printed bytes not yet sent
};

}  // namespace zeph
