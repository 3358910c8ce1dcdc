// The entry being typed: the text, the edit position and the insert mode,
// changed key by key. It knows nothing of the screen; the console shows the
// entry after every key from the first index that changed.
#pragma once

#include <cstddef>
#include <string>

#include "host/Key.h"

namespace zeph {

class LineEditor {
public:
    static constexpr std::size_t kMaxLength = 255;

    enum class Outcome {
        Continue,  // the entry may have changed; keep reading keys
        Refused,   // beep: the key is not taken (a Tab at the length limit may have put some blanks)
        Done,      // Enter
        Break,     // Ctrl+C or Ctrl+Break
    };

    Outcome handle(Key key);

    const std::string& entry() const { return entry_; }
    std::size_t position() const { return position_; }
    bool insertMode() const { return insert_; }
    // The first index whose character may differ from before the last key
    // (entry().size() or more when nothing changed).
    std::size_t changedFrom() const { return changedFrom_; }

private:
    bool put(char c);  // one character at the edit position, by the mode
    void erase(std::size_t from, std::size_t count);

    std::string entry_;
    std::size_t position_ = 0;
    bool insert_ = false;
    std::size_t changedFrom_ = 0;
};

}  // namespace zeph
