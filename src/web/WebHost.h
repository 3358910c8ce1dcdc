// The browser as the machine under the program: the page draws the screen
// and delivers the keys, Web Audio plays the sound queue, the printer port is
// the file LPT1 of the game directory shown in the page's printer panel, and
// the game directory lives in the browser's persistent storage.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/FileIo.h"
#include "host/Host.h"
#include "host/PrinterFile.h"
#include "web/WebSpeaker.h"

namespace zeph {

class WebHost : public Host {
public:
    // `beforeFirstWait` runs once, before the program first waits for a key
    // or for time or prints: the run's title shows while it runs.
    explicit WebHost(std::function<void()> beforeFirstWait = {});
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    void present(const Screen& screen) override;
    Key nextKey() override;
    // No other page holds the game directory while this one runs (it waits
    // for it before the program starts), so no file is ever locked elsewhere
    // and nothing watches the keyboard for a while: the time only passes.
    std::optional<Key> keyWithin(int milliseconds) override;
    void discardTypeAhead() override;
    bool monochrome() override;
    void bell() override;
    Speaker& speaker() override { return speaker_; }
    void printerWrite(std::string_view bytes) override;
    double secondsSinceMidnight() override;
    void pause(int milliseconds) override;
    void activity(Activity what) override;

    // Work the page asks of the program (the file panel's word list
    // actions): run at the next wait for a key, inside the program, so it
    // may wait for the browser's storage as the program's own file
    // operations do; the result goes back to the page.
    using PageRequests = std::function<int(int action)>;
    void setPageRequests(PageRequests requests) { pageRequests_ = std::move(requests); }

private:
    void ready();

    std::function<void()> beforeFirstWait_;
    PageRequests pageRequests_;
    std::array<std::uint16_t, 2 * kRows * kColumns> cells_{};
    WebSpeaker speaker_;
    PrinterFile printer_;  // LPT1, opened at the first printed byte
};

// Waits until this page holds the game directory: one page of the site at a
// time gets it; another one waits here until it is its turn.
void claimGameDirectory();
// The browser's persistent storage, with what it kept from earlier visits,
// mounted where the page keeps it; returns that path.
std::string openGameDirectory();
// The game directory could not be opened: the page says why, and the
// program goes no further.
[[noreturn]] void stopForGood(const std::string& reason);
// Makes `directory` the current directory.
void enterGameDirectory(const char* directory);

// Shows in the printer panel what the printer port file already holds.
void showStoredPrintout(const char* path);

// The run is over: the page shows `failure` (the line the terminal game
// writes on standard error, or nothing) and offers to start again; returns
// when the player asks for that.
void offerRestart(const std::string& failure);

// The sound queue's entries handed to the page, on the page's clock (0 Hz is
// a silence); and the queue dropped at `atMs`.
void pageTone(int frequency, double startMs, double durationMs);
void pageSilence(double atMs);

}  // namespace zeph
