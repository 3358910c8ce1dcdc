/*
 * Slots lie in start order without overlap, because each append begins no earlier than the last
 * end; the searches and cuts here rely on that.
 */
#include "host/SoundTimeline.h"

#include <algorithm>

namespace zeph {

int SoundTimeline::waiting(std::int64_t now) const {
    return static_cast<int>(
        std::count_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.startMicros > now; }));
}

std::int64_t SoundTimeline::nextStart(std::int64_t now) const {
    auto next = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.startMicros > now; });
    return next == slots_.end() ? now : next->startMicros;
}

const SoundTimeline::Slot& SoundTimeline::append(SoundEntry entry, std::int64_t now) {
    // With the last end at 5000, now 3000 gives start 5000 and now 9000 gives 9000.
    std::int64_t start = std::max(now, end());
    slots_.push_back({entry, start, start + microsOfUnits(entry.units)});
    return slots_.back();
}

int SoundTimeline::stop(std::int64_t now) {
    auto dropped = static_cast<int>(std::erase_if(slots_, [&](const Slot& s) { return s.startMicros >= now; }));
    // Of the slots left, only the last can still be sounding.
    if (!slots_.empty() && slots_.back().endMicros > now) slots_.back().endMicros = now;
    return dropped;
}

void SoundTimeline::forget(std::int64_t now) {
    if (slots_.size() < 2) return;
    // The last slot stays even when over, so end() keeps its time.
    auto past = std::find_if(slots_.begin(), slots_.end() - 1, [&](const Slot& s) { return s.endMicros > now; });
    slots_.erase(slots_.begin(), past);
}

}  // namespace zeph
