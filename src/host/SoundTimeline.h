// The sound queue as a time line, for speakers that keep time on a clock
// rather than on a player thread. Each entry starts to sound when the one
// before it has ended (at once when the speaker had fallen silent) and leaves
// the queue, making room, at that moment.
#pragma once

#include <cstdint>
#include <vector>

#include "host/Speaker.h"

namespace zeph {

class SoundTimeline {
public:
    struct Slot {
        SoundEntry entry;
        std::int64_t startMicros;
        std::int64_t endMicros;  // earlier than start + units when cut off
    };

    // Entries not yet sounding at `now`: what counts against the limit.
    int waiting(std::int64_t now) const;
    // True while the queue is full at `now`: an append must wait until
    // `nextStart`.
    bool full(std::int64_t now) const { return waiting(now) >= kSoundQueueLimit; }
    // When the oldest waiting entry starts; `now` when none waits.
    std::int64_t nextStart(std::int64_t now) const;
    // When the last entry has sounded.
    std::int64_t end() const { return slots_.empty() ? 0 : slots_.back().endMicros; }
    bool busy(std::int64_t now) const { return end() > now; }

    // Puts `entry` behind the others (room is the caller's to wait for).
    const Slot& append(SoundEntry entry, std::int64_t now);
    // Cuts everything off at `now`: what has not started never will, what
    // sounds ends here. Returns how many entries were dropped unplayed.
    int stop(std::int64_t now);
    // Drops the entries that had ended by `now`, keeping the last.
    void forget(std::int64_t now);

    // Every entry kept, oldest first.
    const std::vector<Slot>& slots() const { return slots_; }

    static std::int64_t microsOfUnits(int units) { return static_cast<std::int64_t>(units) * 2500; }

private:
    std::vector<Slot> slots_;
};

}  // namespace zeph
