// The real machine: the screen and keyboard of the terminal the program runs
// in (through ncursesw), the sound queue, the printer port and the clock.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/Host.h"

namespace zeph {

class TerminalHost : public Host {
public:
    struct Options {
        // The terminal's input and output; standard input and output when null.
        std::FILE* input = nullptr;
        std::FILE* output = nullptr;
        // The terminal type; $TERM when null.
        const char* terminalType = nullptr;
        // Restore the terminal when a signal ends the process. Only one host
        // in a process may do this.
        bool restoreOnSignals = true;
        // Makes the sound queue. It is called when the first tone comes, so
        // neither the player thread nor the sound device costs anything
        // before; without it the queue is silent, with the same timing.
        std::function<std::unique_ptr<Speaker>()> makeSpeaker;
    };

    TerminalHost();
    explicit TerminalHost(Options options);
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    void present(const Screen& screen) override;
    Key nextKey() override;
    std::optional<Key> keyWithin(int milliseconds) override;
    void discardTypeAhead() override;
    bool monochrome() override;
    void bell() override;
    Speaker& speaker() override;
    void printerWrite(std::string_view bytes) override;
    double secondsSinceMidnight() override;
    void pause(int milliseconds) override;

    // Forgets what the terminal shows: the next present clears it and draws
    // every cell.
    void repaintAll();

    // What kept the tunes from their destination (a WAV file that could not
    // be written), to tell the player at the end; empty when nothing did.
    std::string soundProblem();

private:
    // The next key, waiting at most `milliseconds` for it (forever when
    // negative).
    std::optional<Key> readKey(int milliseconds);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zeph
