// The machine under the program: the one seam between the game and the
// outside world. TerminalHost is the real machine (ncursesw, the sound
// device, the printer port, the system clock), WebHost the browser (a page,
// Web Audio, the browser's storage); ScriptedHost stands in for them in
// tests, so every screen, tone and printed byte can be checked without a
// terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "host/Key.h"
#include "host/Screen.h"
#include "host/Speaker.h"

namespace zeph {

// Raised by `Host::nextKey` when no key can ever come again: the terminal
// went away, or a test script ran out. It unwinds the whole program.
struct InputClosed : std::runtime_error {
    InputClosed() : std::runtime_error("keyboard input closed") {}
};

// What the program is busy with, for a host that shows it (the browser's
// page title) or guards it (a warning before a game is left half-played).
enum class Activity : std::uint8_t { Menu, Game, WordFiles, Instructions };

class Host {
public:
    virtual ~Host() = default;

    // Shows the screen. Called wherever the program waits (for a key, for a
    // tune, for a pause), so only the state at those points is ever seen.
    virtual void present(const Screen& screen) = 0;

    // The next key press, waiting for one; keys typed ahead come in order.
    virtual Key nextKey() = 0;
    // The next key if one comes within `milliseconds`, else none; the screen
    // is already presented.
    virtual std::optional<Key> keyWithin(int milliseconds) = 0;
    // Drops every key typed ahead.
    virtual void discardTypeAhead() = 0;

    // True for a monochrome display: the answer stands in for video mode 7.
    virtual bool monochrome() = 0;

    // The console bell.
    virtual void bell() = 0;

    // The sound queue and the tone generator behind it.
    virtual Speaker& speaker() = 0;

    // Sends bytes to the printer port, in order, before returning. Faults
    // raise the printer's error codes.
    virtual void printerWrite(std::string_view bytes) = 0;

    // Time of day in seconds since midnight, with its fraction.
    virtual double secondsSinceMidnight() = 0;

    // Waits about `milliseconds` (the screen already presented).
    virtual void pause(int milliseconds) = 0;

    // The program turns to `what`: the title and the main menu, or one of the
    // menu's choices. Nothing by default.
    virtual void activity(Activity what) { static_cast<void>(what); }
};

}  // namespace zeph
