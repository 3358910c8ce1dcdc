/*
 * Applies one key at a time to the entry text and tells the caller whether to read on, beep,
 * finish or stop. handle picks the edit for the key; put and erase change the text and note the
 * lowest index touched. The edit position stays between 0 and the entry's length, which put and
 * the key cases rely on when they index the text.
 */
#include "console/LineEditor.h"

#include <algorithm>
#include <cstdint>

namespace zeph {
namespace {

bool isWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool LineEditor::put(char c) {
    // Overtyping needs a character to replace. At the end even overwrite mode appends, so a full
    // entry can still be overtyped but not lengthened.
    if (!insert_ && position_ < entry_.size()) {
        entry_[position_] = c;
    } else {
        if (entry_.size() >= kMaxLength) return false;
        entry_.insert(entry_.begin() + static_cast<std::ptrdiff_t>(position_), c);
    }
    // A Tab calls this up to eight times, so the lowest index has to win.
    changedFrom_ = std::min(changedFrom_, position_);
    ++position_;
    return true;
}

void LineEditor::erase(std::size_t from, std::size_t count) {
    if (from >= entry_.size() || count == 0) return;
    entry_.erase(from, count);
    changedFrom_ = std::min(changedFrom_, from);
}

LineEditor::Outcome LineEditor::handle(Key key) {
    changedFrom_ = SIZE_MAX;
    switch (key.name) {
    case KeyName::Char: return put(static_cast<char>(key.ch)) ? Outcome::Continue : Outcome::Refused;
    case KeyName::Backspace:
        if (position_ > 0) {
            --position_;
            erase(position_, 1);
        } else {
            // With nothing to the left, Backspace deletes the first character instead, as Del
            // would.
            erase(0, 1);
        }
        return Outcome::Continue;
    case KeyName::Del: erase(position_, 1); return Outcome::Continue;
    case KeyName::Tab: {
        // Blanks up to the next multiple of 8: five from position 3, eight from position 8. In
        // overwrite mode they replace characters.
        std::size_t blanks = 8 - position_ % 8;
        for (std::size_t i = 0; i < blanks; ++i) {
            if (!put(' ')) return Outcome::Refused;
        }
        return Outcome::Continue;
    }
    case KeyName::Ins: insert_ = !insert_; return Outcome::Continue;
    // clang-format off
    case KeyName::F1: case KeyName::F2: case KeyName::F3: case KeyName::F4:
    case KeyName::F5: case KeyName::F6: case KeyName::F7: case KeyName::F8:
    case KeyName::F9: case KeyName::F10: case KeyName::F11: case KeyName::F12:
        return Outcome::Continue;
    // clang-format on
    case KeyName::Break: return Outcome::Break;
    default: break;
    }

    // The movement keys, Esc and Enter switch insert mode off.
    switch (key.name) {
    case KeyName::Left:
        insert_ = false;
        if (position_ > 0) --position_;
        return Outcome::Continue;
    case KeyName::Right:
        insert_ = false;
        if (position_ < entry_.size()) {
            ++position_;
            return Outcome::Continue;
        }
        return put(' ') ? Outcome::Continue : Outcome::Refused;
    case KeyName::Home:
        insert_ = false;
        position_ = 0;
        return Outcome::Continue;
    case KeyName::End:
        insert_ = false;
        position_ = entry_.size();
        return Outcome::Continue;
    case KeyName::CtrlLeft: {
        insert_ = false;
        // Gap first, then word: in "AB, CD" position 6 goes to 4, and 4 goes to 0.
        std::size_t p = position_;
        while (p > 0 && !isWordChar(entry_[p - 1])) --p;
        while (p > 0 && isWordChar(entry_[p - 1])) --p;
        position_ = p;
        return Outcome::Continue;
    }
    case KeyName::CtrlRight: {
        insert_ = false;
        // Word first, then gap: in "AB, CD" position 0 goes to 4.
        std::size_t p = position_;
        while (p < entry_.size() && isWordChar(entry_[p])) ++p;
        while (p < entry_.size() && !isWordChar(entry_[p])) ++p;
        position_ = p;
        return Outcome::Continue;
    }
    case KeyName::CtrlEnd:
        insert_ = false;
        erase(position_, entry_.size() - position_);
        return Outcome::Continue;
    case KeyName::Esc:
        insert_ = false;
        erase(0, entry_.size());
        position_ = 0;
        return Outcome::Continue;
    case KeyName::Enter: insert_ = false; return Outcome::Done;
    default: return Outcome::Refused;  // Up, Down, Page keys and anything else
    }
}

}  // namespace zeph
