#include "terminal/QueueSpeaker.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>

namespace zeph {

namespace {

constexpr int kChunkMillis = 10;
// A paced device that still reports frames pending after the time line says
// they should have been heard gets this much longer, then is cut off.
constexpr auto kTailGrace = std::chrono::milliseconds(200);
// How far a paced device may be fed ahead of the clock: its buffer and some.
constexpr auto kMaxLead = std::chrono::milliseconds(80);

}  // namespace

QueueSpeaker::QueueSpeaker(std::unique_ptr<AudioSink> sink)
    : sink_(std::move(sink)), rate_(sink_->rate()), wave_(rate_) {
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

std::string QueueSpeaker::problem() {
    // Nothing to tell before the first tone: the sink opens for it. Once a
    // tone has come, what the player's try to open finds is the answer, even
    // when a busy machine has not let it run yet (never waiting long).
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, std::chrono::seconds(2), [&] { return !openWanted_ || sinkOpened_ || quit_; });
    return problem_;
}

void QueueSpeaker::append(SoundEntry entry) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < static_cast<std::size_t>(kSoundQueueLimit) || quit_; });
    bool wasEmpty = queue_.empty();
    queue_.push_back(entry);
    openWanted_ = true;
    // The player waits for work only while the queue is empty.
    if (wasEmpty) work_.notify_one();
}

bool QueueSpeaker::roomWithin(int milliseconds) {
    std::unique_lock lock(mutex_);
    return room_.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                          [&] { return queue_.size() < static_cast<std::size_t>(kSoundQueueLimit) || quit_; });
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
    wave_.restart();
}

void QueueSpeaker::fallBackToSilence(std::unique_lock<std::mutex>& lock) {
    // Whatever the device still held counts as played: the silent clock goes
    // on from where the device's sound would have ended.
    Clock::time_point resume = std::max(Clock::now(), tailEnd_);
    std::string failure = sink_->failure();
    lock.unlock();
    sink_ = std::make_unique<SilentSink>();
    lock.lock();
    if (problem_.empty()) problem_ = std::move(failure);
    streamStart_ = resume - (timeOfFrame(streamFrames_) - streamStart_);
    fallback_ = true;
}

void QueueSpeaker::deliver(std::unique_lock<std::mutex>& lock, const std::int16_t* frames, int count, std::int64_t to) {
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

void QueueSpeaker::openSink() {
    const bool opened = sink_->open();
    std::string failure = opened ? std::string() : sink_->failure();
    if (!opened) {
        sink_ = std::make_unique<SilentSink>();
        fallback_ = true;
    }
    std::lock_guard lock(mutex_);
    problem_ = std::move(failure);
}

void QueueSpeaker::carryOutStop(std::unique_lock<std::mutex>& lock) {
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
}

void QueueSpeaker::awaitEntryOrEndStream(std::unique_lock<std::mutex>& lock) {
    auto woken = [&] { return quit_ || stopRequest_ || !queue_.empty() || (openWanted_ && !sinkOpened_); };
    if (!streaming_) {
        work_.wait(lock, woken);
        return;
    }
    // Everything is written; wait until it has been heard. An entry that
    // comes meanwhile carries the stream on seamlessly.
    Clock::time_point heard = sink_->devicePaced() ? tailEnd_ : timeOfFrame(streamFrames_);
    if (work_.wait_until(lock, heard, woken)) return;
    if (sink_->devicePaced() && Clock::now() < tailLimit_) {
        int pending = sink_->pendingFrames();
        if (pending > 0) {
            tailEnd_ = std::min(tailLimit_, Clock::now() + framesToDuration(pending));
            return;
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
}

void QueueSpeaker::takeEntry() {
    const SoundEntry entry = queue_.front();
    queue_.pop_front();
    room_.notify_one();
    active_ = true;
    if (!streaming_) startStream();
    const std::int64_t start = streamFrames_;
    streamUnits_ += entry.units;
    wave_.beginEntry(entry.frequency, start, framesOfUnits(streamUnits_));
    haveEntry_ = true;
}

void QueueSpeaker::playChunk(std::unique_lock<std::mutex>& lock) {
    // The tone's end: flow into a tone queued right behind it, else fade.
    const std::int64_t fadeStart = wave_.fadeStart();
    if (!wave_.endDecided() && streamFrames_ >= fadeStart) {
        wave_.decideEnd(!queue_.empty() && queue_.front().frequency > 0);
    }
    // Frames go out in short chunks; without frames to hand over, the
    // player just sleeps to the end of the entry.
    std::int64_t chunkEnd = wave_.entryEnd();
    if (sink_->wantsFrames())
        chunkEnd = std::min(chunkEnd, streamFrames_ + static_cast<std::int64_t>(rate_) * kChunkMillis / 1000);
    if (!wave_.endDecided()) chunkEnd = std::min(chunkEnd, fadeStart);
    std::int64_t from = streamFrames_;
    auto count = static_cast<int>(chunkEnd - from);
    if (sink_->wantsFrames()) {
        // Only frames that are handed over need room: a whole entry of
        // silence would be tens of kilobytes for nothing.
        buffer_.resize(static_cast<std::size_t>(count));
        lock.unlock();
        wave_.render(buffer_.data(), from, chunkEnd);
        lock.lock();
    }
    deliver(lock, buffer_.data(), count, chunkEnd);
    streamFrames_ = chunkEnd;
}

void QueueSpeaker::run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (stopRequest_) {
            carryOutStop(lock);
        } else if (!haveEntry_) {
            if (openWanted_ && !sinkOpened_) {
                // The device opens for the first tone, not before: a run
                // that never sounds never loads the sound library. A stop
                // that emptied the queue meanwhile does not skip the try, so
                // its problem is still told.
                lock.unlock();
                openSink();
                lock.lock();
                sinkOpened_ = true;
                opened_.notify_all();
            } else if (queue_.empty()) {
                awaitEntryOrEndStream(lock);
            } else {
                takeEntry();
            }
        } else if (streamFrames_ >= wave_.entryEnd()) {
            haveEntry_ = false;
        } else {
            playChunk(lock);
        }
    }
}

}  // namespace zeph
