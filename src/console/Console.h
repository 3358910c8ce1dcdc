// The text console: the only way the game reaches the screen and the
// keyboard. A 25x80 cell screen with a cursor, a scrolling print region and
// the current colours; text and number output with the fit rule; the number,
// text and whole-line entry forms on top of one entry editor; single keys.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"
#include "host/Screen.h"

namespace zeph {

// Raised when Ctrl+C or Ctrl+Break ends an entry, after "*Break*" has been
// written. The shell runs the ending sequence for it; it is not an error.
struct BreakRequested {};

// The number text of a 16-bit value: a blank or a minus sign, the digits and
// one trailing blank (" 7 ", "-3 ", " 0 ").
std::string numberText(int value);

class Console {
public:
    explicit Console(Host& host);

    // Screen set-up.
    void setScreenWidth(int columns);
    void keyLabelsOff();
    void setColors(int foreground, int background);
    void clearScreen();
    void setPrintRegion(int top, int bottom);
    void locate(int row, int column);

    // Output. Text is code page 437 bytes.
    void printText(std::string_view text);
    void printLine(std::string_view text = {});
    void printNumber(int value);
    void printNumberLine(int value);
    void printSpaces(int count);

    // Plain console output for the last words of the program (the standard
    // error report and the ending): no fit rule, and a line end on row 25
    // scrolls the whole screen.
    void writePlain(std::string_view text);
    void plainLineEnd();

    // Entry forms.
    std::int16_t inputNumber(std::string_view prompt);
    std::string inputText(std::string_view prompt, bool lineEndAfter);
    std::string inputLine(std::string_view prompt);

    // One key, no echo: a one-character text. A key without a character gives
    // "\0" here and its second code at the next call.
    std::string readKey();
    // The same for a wait that Ctrl+C ends as it does an entry: "*Break*" at
    // the cursor and BreakRequested. The key is not returned.
    void readKeyOrBreak();
    // Watches the keyboard for `milliseconds`, the screen shown first: true
    // when Ctrl+C or Ctrl+Break was pressed. Every other key is kept, in
    // order, for the key waits and entries that follow.
    bool breakWithin(int milliseconds);
    // The same for every key already typed, without waiting: true when
    // Ctrl+C or Ctrl+Break is among them (the keys after it stay unread).
    bool breakTypedAhead();

    // The keyboard shift-state byte; bit 6 (0x40) is Caps Lock. While it is
    // set, letters arrive with their case swapped.
    static constexpr std::uint8_t kCapsLockBit = 0x40;
    std::uint8_t shiftState() const { return shiftState_; }
    void setShiftState(std::uint8_t state) { shiftState_ = state; }

    // The console bell; waits first while a tune is still sounding.
    void beep();

    // Shows the screen on the host now. The console does this by itself
    // before every key wait.
    void present();

    // State, for the program and its tests.
    const Screen& screen() const { return screen_; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }  // 81 is the pending wrap
    int regionTop() const { return top_; }
    int regionBottom() const { return bottom_; }
    std::uint8_t attribute() const { return attribute_; }

    // Low-level output rules, shared by every operation above.
    void writeChar(std::uint8_t ch);
    void lineEnd();

private:
    struct Position {
        int row;  // 0 once scrolled off the top of the region
        int column;
    };

    void applyFitRule(std::size_t length);
    void writeRaw(std::string_view text);
    void scrollUp(int top, int bottom);
    void blankRow(int row);
    Key nextKey();
    Key withCapsLock(Key key) const;
    // Reads one entry with the entry editor and leaves the cursor at the edit
    // position.
    std::string editEntry();
    void showEntry(const std::string& entry, std::size_t from, std::size_t oldLength);
    Position entryPosition(std::size_t index, std::size_t length) const;
    // The output position behind the last character of the entry just made.
    void toEntryEnd(std::size_t length);

    Host& host_;
    Screen screen_;
    int row_ = 1;
    int column_ = 1;
    int top_ = 1;
    int bottom_ = 24;
    std::uint8_t attribute_ = 0x07;
    std::uint8_t shiftState_ = 0;
    int heldBackCode_ = -1;
    std::deque<Key> keptKeys_;

    // While an entry is edited: where it starts and where each of its
    // characters stands. Scrolling the region moves them along.
    bool editing_ = false;
    Position entryStart_{1, 1};
    std::vector<Position> entryCells_;
};

}  // namespace zeph
