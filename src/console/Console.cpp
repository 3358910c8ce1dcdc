/*
 * Output is written into a buffer of cells, and present() hands that buffer to the host before a
 * key is fetched. The cursor counts rows and columns from 1, and column 81 means the row is full
 * and the wrap is still owed. The entry forms write a prompt, let editEntry() run the key loop,
 * and parse the result, asking again when it is rejected. During that loop entryCells_ records
 * where the characters stand, and scrollUp() keeps those positions true while editing_ is set.
 */
#include "console/Console.h"

#include <algorithm>

#include "console/EntryParse.h"
#include "console/LineEditor.h"
#include "host/Error.h"

namespace zeph {

std::string numberText(int value) {
    std::string text = value < 0 ? "-" : " ";
    long magnitude = value < 0 ? -static_cast<long>(value) : value;
    text += std::to_string(magnitude);
    text += ' ';
    return text;
}

Console::Console(Host& host) : host_(host) {
    for (Cell& cell : screen_.cells) cell = Cell{' ', attribute_};
}

// --- screen set-up ---------------------------------------------------------

void Console::setScreenWidth(int columns) {
    // The screen has 80 columns from the start and can have no other width.
    if (columns != kColumns) raiseError(ErrorCode::IllegalFunctionCall);
}

void Console::keyLabelsOff() {
    // The key label line is never drawn: row 25 always belongs to the program.
}

void Console::setColors(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        raiseError(ErrorCode::IllegalFunctionCall);
    // Bits 0-3 hold the foreground, bits 4-6 the background, and bit 7 is set for foregrounds
    // 16-31. Foreground 30 on background 1 gives 16 + 14 + 128 = 158. Backgrounds 8-15 are
    // accepted but fold onto 0-7.
    attribute_ = static_cast<std::uint8_t>((background & 7) * 16 + (foreground & 15) + (foreground >= 16 ? 128 : 0));
}

void Console::blankRow(int row) {
    for (int column = 1; column <= kColumns; ++column) screen_.at(row, column) = Cell{' ', attribute_};
}

void Console::clearScreen() {
    for (int row = top_; row <= bottom_; ++row) blankRow(row);
    // Row 25 is cleared even when it lies outside the print region; other rows outside the region
    // keep their contents.
    blankRow(kRows);
    row_ = top_;
    column_ = 1;
}

void Console::setPrintRegion(int top, int bottom) {
    if (top < 1 || bottom > kRows || top > bottom) raiseError(ErrorCode::IllegalFunctionCall);
    top_ = top;
    bottom_ = bottom;
    // The old cursor row may lie outside the new region, so the cursor goes to its first cell.
    row_ = top_;
    column_ = 1;
}

void Console::locate(int row, int column) {
    bool rowAllowed = (row >= top_ && row <= bottom_) || row == kRows;
    if (!rowAllowed || column < 1 || column > kColumns) raiseError(ErrorCode::IllegalFunctionCall);
    row_ = row;
    column_ = column;
}

// --- output rules ----------------------------------------------------------

void Console::scrollUp(int top, int bottom) {
    // Copying from the top down reads each row before it is overwritten.
    for (int row = top; row < bottom; ++row) {
        for (int column = 1; column <= kColumns; ++column) screen_.at(row, column) = screen_.at(row + 1, column);
    }
    blankRow(bottom);
    // A character on the top row gets row 0, and those below move up by one. Since top is at least
    // 1, a position at row 0 stays there through later scrolls.
    if (editing_) {
        auto move = [&](Position& p) {
            if (p.row == top)
                p.row = 0;
            else if (p.row > top && p.row <= bottom)
                --p.row;
        };
        move(entryStart_);
        for (Position& p : entryCells_) move(p);
    }
}

void Console::lineEnd() {
    int row = row_;
    // Leaving row 25 when it is outside the region counts as leaving the region's last row. With
    // region 1-24 the region scrolls and the cursor lands on row 24.
    if (row == kRows && row > bottom_) row = bottom_;
    if (row != bottom_) {
        row_ = row + 1;
    } else {
        scrollUp(top_, bottom_);
        row_ = bottom_;
    }
    column_ = 1;
}

void Console::writeChar(std::uint8_t ch) {
    // The wrap waits for the next character, so filling column 80 does not scroll by itself, and a
    // line end right after it moves down one row, not two.
    if (column_ > kColumns) lineEnd();
    screen_.at(row_, column_) = Cell{ch, attribute_};
    ++column_;
}

void Console::writeRaw(std::string_view text) {
    for (char c : text) writeChar(static_cast<std::uint8_t>(c));
}

void Console::applyFitRule(std::size_t length) {
    if (length == 0 || column_ == 1) return;
    // At column 75 there are 81 - 75 = 6 cells left: six characters stay on the row, seven start a
    // new one. Text starting in column 1 is exempt, so anything longer than 80 simply wraps by
    // character.
    if (length > static_cast<std::size_t>(81 - column_)) lineEnd();
}

void Console::printText(std::string_view text) {
    applyFitRule(text.size());
    writeRaw(text);
}

void Console::printLine(std::string_view text) {
    printText(text);
    lineEnd();
}

// The number goes out as one text, so its sign position and trailing blank count in the fit rule.
void Console::printNumber(int value) { printText(numberText(value)); }

void Console::printNumberLine(int value) { printLine(numberText(value)); }

void Console::printSpaces(int count) {
    if (count < 0) return;
    // The count is taken modulo 80: 85 writes 5 blanks and 80 writes none.
    for (int i = 0; i < count % kColumns; ++i) writeChar(' ');
}

void Console::plainLineEnd() {
    if (row_ < kRows) {
        ++row_;
    } else {
        scrollUp(1, kRows);
    }
    column_ = 1;
}

void Console::writePlain(std::string_view text) {
    for (char c : text) {
        if (column_ > kColumns) plainLineEnd();
        screen_.at(row_, column_) = Cell{static_cast<std::uint8_t>(c), attribute_};
        ++column_;
    }
}

// --- keyboard --------------------------------------------------------------

void Console::present() {
    screen_.cursorRow = row_;
    // A pending wrap at column 81 is shown at column 80; column_ itself keeps the 81.
    screen_.cursorColumn = std::min(column_, kColumns);
    host_.present(screen_);
}

Key Console::withCapsLock(Key key) const {
    if (key.isChar() && (shiftState_ & kCapsLockBit) != 0) {
        if (key.ch >= 'a' && key.ch <= 'z')
            key.ch = static_cast<std::uint8_t>(key.ch - 'a' + 'A');
        else if (key.ch >= 'A' && key.ch <= 'Z')
            key.ch = static_cast<std::uint8_t>(key.ch - 'A' + 'a');
    }
    return key;
}

Key Console::nextKey() {
    present();
    // Kept keys were typed earlier, so they go before anything new from the host. They are stored
    // unconverted, and Caps Lock is applied as they are taken out, by the shift state at that
    // moment.
    if (!keptKeys_.empty()) {
        const Key key = keptKeys_.front();
        keptKeys_.pop_front();
        return withCapsLock(key);
    }
    return withCapsLock(host_.nextKey());
}

bool Console::breakWithin(int milliseconds) {
    present();
    const std::optional<Key> key = host_.keyWithin(milliseconds);
    if (!key) return false;
    if (key->name == KeyName::Break) return true;
    keptKeys_.push_back(*key);
    return false;
}

bool Console::breakTypedAhead() {
    present();
    while (const std::optional<Key> key = host_.keyWithin(0)) {
        if (key->name == KeyName::Break) return true;
        keptKeys_.push_back(*key);
    }
    return false;
}

std::string Console::readKey() {
    if (heldBackCode_ >= 0) {
        char code = static_cast<char>(heldBackCode_);
        heldBackCode_ = -1;
        return std::string(1, code);
    }
    screen_.cursor = CursorShape::Hidden;
    KeyCodes codes = keyCodes(nextKey());
    heldBackCode_ = codes.second;
    return std::string(1, static_cast<char>(codes.first));
}

void Console::readKeyOrBreak() {
    // A second code still held from the previous key satisfies this wait without a new key.
    if (heldBackCode_ >= 0) {
        heldBackCode_ = -1;
        return;
    }
    screen_.cursor = CursorShape::Hidden;
    const Key key = nextKey();
    if (key.name == KeyName::Break) {
        writeRaw("*Break*");
        throw BreakRequested{};
    }
    // A second code is left for the next readKey(), although the first one is dropped here.
    heldBackCode_ = keyCodes(key).second;
}

void Console::beep() {
    Speaker& speaker = host_.speaker();
    if (speaker.busy()) {
        // The wait may be long, so the screen is brought up to date first.
        present();
        speaker.waitUntilDrained();
    }
    host_.bell();
}

// --- the entry editor ------------------------------------------------------

Console::Position Console::entryPosition(std::size_t index, std::size_t length) const {
    if (index < length) return entryCells_[index];
    if (length == 0) return entryStart_;
    Position last = entryCells_[length - 1];
    return {last.row, last.column + 1};  // column 81: the pending wrap
}

// Expects entryCells_ to hold oldLength positions on entry and leaves it with one per character.
// Cells at row 0 have scrolled away and are not drawn.
void Console::showEntry(const std::string& entry, std::size_t from, std::size_t oldLength) {
    // Characters that already have a cell are put back in place; new ones
    // follow the last by the character rule, wrapping and scrolling.
    for (std::size_t i = from; i < entry.size(); ++i) {
        auto ch = static_cast<std::uint8_t>(entry[i]);
        if (i < oldLength) {
            Position p = entryCells_[i];
            if (p.row >= 1) screen_.at(p.row, p.column) = Cell{ch, attribute_};
            continue;
        }
        // With i characters placed, this is the cell behind the last of them. If that one has
        // scrolled off, the region's top row stands in.
        Position p = entryPosition(i, i);
        row_ = p.row < 1 ? top_ : p.row;
        column_ = p.column;
        if (column_ > kColumns) lineEnd();
        // Recorded after the possible line end, because a scroll there shifts the earlier
        // positions and the new one must match the screen as it now is.
        entryCells_.push_back({row_, column_});
        screen_.at(row_, column_) = Cell{ch, attribute_};
    }
    // Cells of deleted characters are blanked.
    for (std::size_t i = entry.size(); i < oldLength; ++i) {
        Position p = entryCells_[i];
        if (p.row >= 1) screen_.at(p.row, p.column) = Cell{' ', attribute_};
    }
    entryCells_.resize(entry.size());
}

std::string Console::editEntry() {
    // Settles a pending wrap so that the entry starts in a real cell: a prompt ending in column 80
    // puts the start in column 1 of the next line.
    if (column_ > kColumns) lineEnd();
    editing_ = true;
    entryStart_ = {row_, column_};
    entryCells_.clear();

    LineEditor editor;
    for (;;) {
        screen_.cursor = editor.insertMode() ? CursorShape::HalfBlock : CursorShape::Underline;
        Key key = nextKey();
        // Must be read before handle() changes the entry, as showEntry() needs it to tell placed
        // characters from new ones.
        std::size_t oldLength = editor.entry().size();
        LineEditor::Outcome outcome = editor.handle(key);
        // A Tab that reaches the limit has put some blanks before refusing.
        showEntry(editor.entry(), editor.changedFrom(), oldLength);
        if (outcome == LineEditor::Outcome::Refused) beep();
        // showEntry() may have moved the cursor while drawing, so it is put back at the edit
        // position.
        Position at = entryPosition(editor.position(), editor.entry().size());
        row_ = at.row < 1 ? top_ : at.row;
        column_ = at.column;
        if (outcome == LineEditor::Outcome::Done) break;
        if (outcome == LineEditor::Outcome::Break) {
            screen_.cursor = CursorShape::Hidden;
            editing_ = false;
            writeRaw("*Break*");
            throw BreakRequested{};
        }
    }
    screen_.cursor = CursorShape::Hidden;
    editing_ = false;
    return editor.entry();
}

// Relies on entryCells_ as editEntry() left it. Scrolling no longer adjusts those positions once
// editing is over, so call this before any further line end.
void Console::toEntryEnd(std::size_t length) {
    const Position end = entryPosition(length, length);
    row_ = end.row < 1 ? top_ : end.row;
    column_ = end.column;
}

// --- entry forms -----------------------------------------------------------

// The forms' outcome starts from the end of the entry, wherever the edit
// position was when Enter came, so nothing is written over the entry.
std::int16_t Console::inputNumber(std::string_view prompt) {
    for (;;) {
        writeRaw(prompt);
        std::string entry = editEntry();
        toEntryEnd(entry.size());
        lineEnd();
        NumberEntry number = parseNumberEntry(entry);
        if (number.outcome == EntryOutcome::Ok) return number.value;
        if (number.outcome == EntryOutcome::Overflow || number.outcome == EntryOutcome::TypeMismatch) {
            // The line end after the entry has already been made, so this one leaves a blank line
            // before the message. "40000" shows a blank line, "Overflow", then "Redo from start";
            // "12x" skips the middle line.
            lineEnd();
            writeRaw(number.outcome == EntryOutcome::Overflow ? "Overflow" : "Type mismatch");
        }
        lineEnd();
        writeRaw("Redo from start");
        lineEnd();
    }
}

std::string Console::inputText(std::string_view prompt, bool lineEndAfter) {
    for (;;) {
        writeRaw(prompt);
        std::string entry = editEntry();
        // Without a line end the cursor stays where the editing left it.
        if (lineEndAfter) {
            toEntryEnd(entry.size());
            lineEnd();
        }
        TextEntry text = parseTextEntry(entry);
        if (text.ok) return text.item;
        // The cursor may still be in the middle of the entry, and the message must start below its
        // end. An entry such as a,b is rejected here because text follows the first item, while
        // "a,b" in quotes is accepted.
        if (!lineEndAfter) toEntryEnd(entry.size());
        lineEnd();
        writeRaw("Redo from start");
        lineEnd();
    }
}

std::string Console::inputLine(std::string_view prompt) {
    writeRaw(prompt);
    std::string entry = editEntry();
    toEntryEnd(entry.size());
    lineEnd();
    // The entry is returned unparsed, so commas, quotes and blanks survive and nothing is asked
    // again.
    return entry;
}

}  // namespace zeph
