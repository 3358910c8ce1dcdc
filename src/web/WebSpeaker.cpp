/*
 * Turns queued sounds into start times and durations for the page, counted in microseconds here
 * and passed on in milliseconds. A call that had to sleep reads the clock again before it goes on.
 */
#include "web/WebSpeaker.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "web/WebHost.h"

namespace zeph {

std::int64_t pageMicros() { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

WebSpeaker::WebSpeaker(std::function<void()> beforeWaiting) : beforeWaiting_(std::move(beforeWaiting)) {}

void WebSpeaker::sleepUntil(std::int64_t micros) {
    if (beforeWaiting_) beforeWaiting_();
    for (std::int64_t now = pageMicros(); now < micros; now = pageMicros()) {
        // Rounded up to whole milliseconds: with 400 microseconds left it sleeps 1 ms, where plain
        // division would give 0 and spin through the loop.
        emscripten_sleep(static_cast<unsigned>((micros - now + 999) / 1000));
    }
}

void WebSpeaker::append(SoundEntry entry) {
    while (timeline_.full(pageMicros())) sleepUntil(timeline_.nextStart(pageMicros()));
    std::int64_t now = pageMicros();
    timeline_.forget(now);
    const SoundTimeline::Slot& slot = timeline_.append(entry, now);
    pageTone(entry.frequency, static_cast<double>(slot.startMicros) / 1000.0,
             static_cast<double>(slot.endMicros - slot.startMicros) / 1000.0);
}

bool WebSpeaker::roomWithin(int milliseconds) {
    const std::int64_t now = pageMicros();
    if (!timeline_.full(now)) return true;
    // Wakes at the earlier of nextStart and the deadline; a negative wait counts as 0, so only the
    // queue's state is checked again.
    sleepUntil(std::min(timeline_.nextStart(now), now + std::int64_t{std::max(milliseconds, 0)} * 1000));
    return !timeline_.full(pageMicros());
}

void WebSpeaker::waitUntilDrained() {
    if (busy()) sleepUntil(timeline_.end());
}

bool WebSpeaker::busy() { return timeline_.busy(pageMicros()); }

void WebSpeaker::stop() {
    std::int64_t now = pageMicros();
    timeline_.stop(now);
    pageSilence(static_cast<double>(now) / 1000.0);
}

}  // namespace zeph
