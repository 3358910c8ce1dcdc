#include "terminal/QueueSpeaker.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cmath>

namespace zeph {

namespace {

constexpr double kAmplitude = 32767.0 / 4;  // a quarter of full scale
constexpr int kChunkMillis = 10;
constexpr int kRampMicros = 2000;
// A paced device that still reports frames pending after the time line says
// they should have been heard gets this much longer, then is cut off.
constexpr auto kTailGrace = std::chrono::milliseconds(200);
// How far a paced device may be fed ahead of the clock: its buffer and some.
constexpr auto kMaxLead = std::chrono::milliseconds(80);

// The correction that band-limits a step of the naive square wave at phase
// 0; `t` is the phase, `dt` the phase step per frame.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// A smooth rise from 0 to 1 over `length` frames; step 0 is the first frame.
double rampGain(std::int64_t step, std::int64_t length) {
    return 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(step + 1) / static_cast<double>(length + 1));
}

}  // namespace

QueueSpeaker::QueueSpeaker(std::unique_ptr<AudioSink> sink) : sink_(std::move(sink)) {
    rate_ = sink_->rate();
    thread_ = std::thread([this] { run(); });
}

QueueSpeaker::~QueueSpeaker() {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        quit_ = true;
        cancel_ = true;
    }
    work_.notify_all();
    room_.notify_all();
    thread_.join();
    // Drops the device's buffer; the sink's destructor closes it (a WAV file
    // is complete after every chunk).
    sink_->endStream();
    sink_.reset();
}

void QueueSpeaker::append(SoundEntry entry) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < static_cast<std::size_t>(kSoundQueueLimit) || quit_; });
    bool wasEmpty = queue_.empty();
    queue_.push_back(entry);
    // The player waits for work only while the queue is empty.
    if (wasEmpty) work_.notify_one();
}

void QueueSpeaker::waitUntilDrained() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [&] { return (!active_ && queue_.empty()) || quit_; });
}

bool QueueSpeaker::busy() {
    std::lock_guard lock(mutex_);
    return active_ || !queue_.empty();
}

void QueueSpeaker::stop() {
    std::unique_lock lock(mutex_);
    queue_.clear();
    if (!active_) return;
    stopRequest_ = true;
    cancel_ = true;
    work_.notify_all();
    // The player answers within a chunk; never wait on a stuck device.
    stopped_.wait_for(lock, std::chrono::seconds(1), [&] { return !stopRequest_; });
}

std::chrono::nanoseconds QueueSpeaker::playerCpuTime() const {
    clockid_t clock;
    timespec ts{};
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0) return {};
    if (clock_gettime(clock, &ts) != 0) return {};
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::int64_t QueueSpeaker::framesOfUnits(std::int64_t units) const { return (units * rate_ + 200) / 400; }

QueueSpeaker::Clock::duration QueueSpeaker::framesToDuration(std::int64_t frames) const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / static_cast<double>(rate_)));
}

QueueSpeaker::Clock::time_point QueueSpeaker::timeOfFrame(std::int64_t frame) const {
    return streamStart_ + framesToDuration(frame);
}

void QueueSpeaker::startStream() {
    streaming_ = true;
    streamStart_ = Clock::now();
    tailEnd_ = streamStart_;
    tailLimit_ = streamStart_;
    streamUnits_ = 0;
    streamFrames_ = 0;
    toneRunsOn_ = false;
    phase_ = 0.0;
}

void QueueSpeaker::fallBackToSilence(std::unique_lock<std::mutex>& lock) {
    // Whatever the device still held counts as played: the silent clock goes
    // on from where the device's sound would have ended.
    Clock::time_point resume = std::max(Clock::now(), tailEnd_);
    lock.unlock();
    sink_ = std::make_unique<SilentSink>();
    lock.lock();
    streamStart_ = resume - (timeOfFrame(streamFrames_) - streamStart_);
    fallback_ = true;
}

void QueueSpeaker::renderChunk(std::int16_t* out, std::int64_t from, std::int64_t to) {
    if (entry_.frequency <= 0) {
        std::fill(out, out + (to - from), std::int16_t{0});
        return;
    }
    double dt = static_cast<double>(entry_.frequency) / static_cast<double>(rate_);
    for (std::int64_t f = from; f < to; ++f) {
        double half = phase_ < 0.5 ? phase_ + 0.5 : phase_ - 0.5;
        double value = (phase_ < 0.5 ? 1.0 : -1.0) + polyBlep(phase_, dt) - polyBlep(half, dt);
        double gain = 1.0;
        if (rampIn_ && f - entryStart_ < ramp_) gain = rampGain(f - entryStart_, ramp_);
        if (rampOut_ && entryEnd_ - f <= ramp_) gain = std::min(gain, rampGain(entryEnd_ - 1 - f, ramp_));
        double sample = std::clamp(value * gain * kAmplitude, -32767.0, 32767.0);
        *out++ = static_cast<std::int16_t>(sample < 0 ? sample - 0.5 : sample + 0.5);
        phase_ += dt;
        if (phase_ >= 1.0) phase_ -= 1.0;
    }
}

void QueueSpeaker::deliver(std::unique_lock<std::mutex>& lock, const std::int16_t* frames, int count,
                           std::int64_t to) {
    if (!sink_->devicePaced()) {
        // Hand the chunk over once it has played.
        if (work_.wait_until(lock, timeOfFrame(to), [&] { return stopRequest_ || quit_; })) return;
        lock.unlock();
        bool ok = sink_->write(frames, count, cancel_);
        lock.lock();
        if (!ok) fallBackToSilence(lock);
        return;
    }
    // The device keeps time, but one that swallows frames faster than it
    // could play them must not hurry the tune: stay near the clock's pace.
    if (work_.wait_until(lock, timeOfFrame(to - count) - kMaxLead, [&] { return stopRequest_ || quit_; })) return;
    lock.unlock();
    bool ok = sink_->write(frames, count, cancel_);
    if (ok) {
        tailEnd_ = std::max(Clock::now() + framesToDuration(sink_->pendingFrames()), timeOfFrame(to));
        tailLimit_ = tailEnd_ + kTailGrace;
    }
    lock.lock();
    if (!ok) fallBackToSilence(lock);
}

void QueueSpeaker::run() {
    if (!sink_->open()) {
        sink_ = std::make_unique<SilentSink>();
        fallback_ = true;
    }
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (stopRequest_) {
            lock.unlock();
            sink_->endStream();
            lock.lock();
            streaming_ = false;
            haveEntry_ = false;
            active_ = false;
            stopRequest_ = false;
            cancel_ = false;
            stopped_.notify_all();
            drained_.notify_all();
            continue;
        }
        if (!haveEntry_) {
            if (queue_.empty()) {
                auto woken = [&] { return quit_ || stopRequest_ || !queue_.empty(); };
                if (!streaming_) {
                    work_.wait(lock, woken);
                    continue;
                }
                // Everything is written; wait until it has been heard. An
                // entry that comes meanwhile carries the stream on seamlessly.
                Clock::time_point heard = sink_->devicePaced() ? tailEnd_ : timeOfFrame(streamFrames_);
                if (work_.wait_until(lock, heard, woken)) continue;
                if (sink_->devicePaced() && Clock::now() < tailLimit_) {
                    int pending = sink_->pendingFrames();
                    if (pending > 0) {
                        tailEnd_ = std::min(tailLimit_, Clock::now() + framesToDuration(pending));
                        continue;
                    }
                }
                lock.unlock();
                sink_->endStream();
                lock.lock();
                streaming_ = false;
                if (queue_.empty() && !stopRequest_) {
                    active_ = false;
                    drained_.notify_all();
                }
                continue;
            }
            entry_ = queue_.front();
            queue_.pop_front();
            room_.notify_one();
            active_ = true;
            if (!streaming_) startStream();
            entryStart_ = streamFrames_;
            streamUnits_ += entry_.units;
            entryEnd_ = framesOfUnits(streamUnits_);
            haveEntry_ = true;
            bool tone = entry_.frequency > 0;
            ramp_ = std::min<std::int64_t>(static_cast<std::int64_t>(rate_) * kRampMicros / 1000000,
                                           (entryEnd_ - entryStart_) / 3);
            rampIn_ = tone && !toneRunsOn_;
            // A fresh tone starts mid-way through its high half, away from an edge.
            if (!tone || !toneRunsOn_) phase_ = 0.25;
            rampOut_ = true;
            rampOutDecided_ = !tone;
            toneRunsOn_ = false;
        }
        if (streamFrames_ >= entryEnd_) {
            haveEntry_ = false;
            continue;
        }
        // The tone's end: flow into a tone queued right behind it, else fade.
        std::int64_t rampStart = entryEnd_ - ramp_;
        if (!rampOutDecided_ && streamFrames_ >= rampStart) {
            rampOut_ = queue_.empty() || queue_.front().frequency <= 0;
            toneRunsOn_ = !rampOut_;
            rampOutDecided_ = true;
        }
        // Frames go out in short chunks; without frames to hand over, the
        // player just sleeps to the end of the entry.
        std::int64_t chunkEnd = entryEnd_;
        if (sink_->wantsFrames())
            chunkEnd = std::min(chunkEnd, streamFrames_ + static_cast<std::int64_t>(rate_) * kChunkMillis / 1000);
        if (!rampOutDecided_) chunkEnd = std::min(chunkEnd, rampStart);
        std::int64_t from = streamFrames_;
        auto count = static_cast<int>(chunkEnd - from);
        buffer_.resize(static_cast<std::size_t>(count));
        if (sink_->wantsFrames()) {
            lock.unlock();
            renderChunk(buffer_.data(), from, chunkEnd);
            lock.lock();
        }
        deliver(lock, buffer_.data(), count, chunkEnd);
        streamFrames_ = chunkEnd;
    }
}

}  // namespace zeph
