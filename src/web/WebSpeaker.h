// The browser's speaker: the sound queue kept as a time line on the page's
// clock, each entry handed to the page when it is appended so that Web Audio
// schedules it on the audio clock. Waiting for room or for the end sleeps
// until that moment, so the timing is the same whether audio plays or not.
#pragma once

#include <cstdint>
#include <functional>

#include "host/SoundTimeline.h"
#include "host/Speaker.h"

namespace zeph {

class WebSpeaker : public Speaker {
public:
    // `beforeWaiting` runs whenever the speaker is about to sleep.
    explicit WebSpeaker(std::function<void()> beforeWaiting = {});

    void append(SoundEntry entry) override;
    bool roomWithin(int milliseconds) override;
    void waitUntilDrained() override;
    bool busy() override;
    void stop() override;

private:
    void sleepUntil(std::int64_t micros);

    SoundTimeline timeline_;
    std::function<void()> beforeWaiting_;
};

// The page's clock in microseconds.
std::int64_t pageMicros();

}  // namespace zeph
