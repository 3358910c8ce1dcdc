// The real sound queue: a player thread takes entries in order and renders
// them as a square wave into an audio sink, at the pace of the device or, for
// sinks without one, of the clock. A sink that fails is replaced by a silent
// one on the same time line, so the program's timing never changes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "host/Speaker.h"
#include "terminal/SquareWave.h"

namespace zeph {

// Where the player's frames go (16-bit mono). Used only on the player thread.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Called once on the player thread, when the first entry comes; false
    // means the sink cannot play.
    virtual bool open() = 0;
    virtual int rate() const { return 48000; }
    // True when `write` waits for the device to take the frames, so the
    // device keeps time; false when the player hands each chunk over once it
    // has played, on its own clock.
    virtual bool devicePaced() const { return false; }
    // Takes the frames. False when the sink has failed for good. A paced
    // sink gives up waiting early (returning true) once `cancel` is set.
    virtual bool write(const std::int16_t* frames, int count, const std::atomic<bool>& cancel) = 0;
    // False for a sink that ignores the frames, so none are rendered.
    virtual bool wantsFrames() const { return true; }
    // Frames written but not heard yet (paced sinks).
    virtual int pendingFrames() { return 0; }
    // Why `open` or `write` failed, for the player; empty for a sink whose
    // failures need no telling (the sound device falls silent quietly).
    virtual std::string failure() const { return {}; }
    // The stream is over, played out or cut off: drop whatever is buffered.
    virtual void endStream() {}
};

// Plays nothing; the player keeps time on the clock.
class SilentSink : public AudioSink {
public:
    bool open() override { return true; }
    bool wantsFrames() const override { return false; }
    bool write(const std::int16_t*, int, const std::atomic<bool>&) override { return true; }
};

std::unique_ptr<AudioSink> makeAlsaSink(const char* device);
std::unique_ptr<AudioSink> makeWavSink(std::string path);

class QueueSpeaker : public Speaker {
public:
    explicit QueueSpeaker(std::unique_ptr<AudioSink> sink);
    ~QueueSpeaker() override;
    QueueSpeaker(const QueueSpeaker&) = delete;
    QueueSpeaker& operator=(const QueueSpeaker&) = delete;

    void append(SoundEntry entry) override;
    bool roomWithin(int milliseconds) override;
    void waitUntilDrained() override;
    bool busy() override;
    void stop() override;
    std::string problem() override;

    // CPU time the player thread has used so far.
    std::chrono::nanoseconds playerCpuTime() const;
    // True once the player has fallen back to the silent clock.
    bool silentFallback() const { return fallback_.load(); }

private:
    using Clock = std::chrono::steady_clock;

    // The player thread: each turn of its loop is one of the steps below.
    void run();
    void openSink();
    // Cuts the stream off, as the program's thread asked.
    void carryOutStop(std::unique_lock<std::mutex>& lock);
    // The queue is empty: waits for an entry, or ends the stream once what
    // was written has been heard.
    void awaitEntryOrEndStream(std::unique_lock<std::mutex>& lock);
    // The next entry of the queue becomes the one playing.
    void takeEntry();
    // Renders and delivers the next chunk of the entry playing.
    void playChunk(std::unique_lock<std::mutex>& lock);
    void startStream();
    // Delivers a rendered chunk ending at stream frame `to`. Called and
    // returns with the lock held.
    void deliver(std::unique_lock<std::mutex>& lock, const std::int16_t* frames, int count, std::int64_t to);
    void fallBackToSilence(std::unique_lock<std::mutex>& lock);
    Clock::time_point timeOfFrame(std::int64_t frame) const;
    Clock::duration framesToDuration(std::int64_t frames) const;
    std::int64_t framesOfUnits(std::int64_t units) const;

    std::unique_ptr<AudioSink> sink_;

    // Shared with the program's thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable room_;     // an entry was taken
    std::condition_variable drained_;  // the queue ran empty and fell silent
    std::condition_variable work_;     // for the player: an entry, a stop, the end
    std::condition_variable stopped_;  // the player has carried out a stop
    std::condition_variable opened_;   // the player has tried to open the sink
    std::string problem_;
    bool openWanted_ = false;  // a tone came: the sink is to be opened
    bool sinkOpened_ = false;  // and the player has tried it
    std::deque<SoundEntry> queue_;
    bool active_ = false;  // a stream is sounding
    bool stopRequest_ = false;
    bool quit_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> fallback_{false};

    // The player thread's own.
    int rate_ = 48000;
    bool streaming_ = false;
    Clock::time_point streamStart_;
    Clock::time_point tailEnd_;    // paced sinks: when all written frames are heard
    Clock::time_point tailLimit_;  // and the latest moment to wait for that
    std::int64_t streamUnits_ = 0;
    std::int64_t streamFrames_ = 0;
    bool haveEntry_ = false;
    SquareWave wave_;
    std::vector<std::int16_t> buffer_;

    std::thread thread_;
};

// The speaker of the real machine, chosen by ZEPHORANDUM_AUDIO:
//   unset (or anything else)  the sound device, falling back to a silent
//                             player with the same timing when it cannot play
//   none                      the silent player
//   wav:PATH                  writes what is played to PATH, a 16-bit mono
//                             48 kHz WAV file, in real time
std::unique_ptr<Speaker> makeSpeaker();
// The same for a setting given as text (the variable's value; an empty view
// stands for an unset variable).
std::unique_ptr<Speaker> makeSpeaker(std::string_view setting);

}  // namespace zeph
