// The real speaker's player thread, in real time: what it writes to a WAV
// file, its timing without a device, stopping, and a device that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "WavAnalysis.h"
#include "console/TunePlayer.h"
#include "terminal/QueueSpeaker.h"

namespace zeph {
namespace {

using Clock = std::chrono::steady_clock;
using testing::MeasuredSound;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Took its nominal time: never noticeably less, and more only by what a busy
// machine may add to the player's wake-ups (a builder's load of five times
// the cores has added 0.2 s to half a second). A tune played twice, or a
// wait that sleeps in long fixed steps, still takes longer.
void expectTook(Clock::time_point start, double nominal) {
    double took = secondsSince(start);
    EXPECT_GE(took, nominal - 0.02);
    EXPECT_LE(took, nominal * 1.5 + 0.15);
}

// What returns "at once" may still wait for a turn on a busy machine; the
// faults these bounds catch wait for the rest of a tune, seconds.
constexpr double kAtOnce = 0.3;

std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()) + ".wav"))
        .string();
}

// Four 50-unit notes, normal articulation: 4 x (43 + 6) units, 0.49 s.
constexpr std::string_view kShortTune = "MF O1 T120 L16 CCCC";

TEST(QueueSpeakerWav, TheThreeTunesSoundAsTheirTablesSay) {
    std::string path = tempPath("zeph-tunes");
    {
        auto speaker = makeSpeaker("wav:" + path);
        TunePlayer player(*speaker);
        player.playTune(WarningTune);  // foreground, normal
        player.playTune(VictoryTune);  // foreground, starts normal, ends legato
        player.playTune(BuzzTune);     // background, legato: one long low C
        speaker->waitUntilDrained();
    }
    auto wav = testing::readWav(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(wav.has_value()) << "not a complete WAV file";
    EXPECT_EQ(wav->rate, 48000);
    // Tones and silences back to back; consecutive legato tones of one pitch
    // are one tone.
    const std::vector<MeasuredSound> expected = {
        {131, 175}, {0, 25},   {131, 175}, {0, 25},    {131, 175}, {0, 25},                // WarningTune
        {880, 116}, {0, 16},   {659, 99},  {0, 33},    {880, 33},  {784, 133}, {523, 99},  // VictoryTune
        {0, 33},    {587, 33}, {659, 133}, {784, 133},                                     //
        {131, 399},                                                                        // BuzzTune
    };
    std::vector<MeasuredSound> measured = testing::measureSounds(*wav);
    ASSERT_EQ(measured.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        double seconds = expected[i].seconds / 400.0;
        EXPECT_NEAR(measured[i].frequency, expected[i].frequency, expected[i].frequency * 0.01) << "sound " << i;
        EXPECT_NEAR(measured[i].seconds, seconds, seconds * 0.01) << "sound " << i;
    }
    // Nothing but the entries: 1860 units of 120 frames.
    EXPECT_EQ(wav->samples.size(), 1860u * 120u);
}

TEST(QueueSpeakerWav, LevelIsAQuarterOfFullScaleAndTonesStartAndEndQuietly) {
    std::string path = tempPath("zeph-level");
    {
        auto speaker = makeSpeaker("wav:" + path);
        TunePlayer player(*speaker);
        player.playTune("O6 ML T120 L16 B");  // 7902 Hz, 50 units
    }
    auto wav = testing::readWav(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(wav.has_value());
    const auto& s = wav->samples;
    ASSERT_EQ(s.size(), 50u * 120u);
    int peak = 0;
    for (auto v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 32767 / 4 * 9 / 10);
    EXPECT_LT(peak, 32767 / 4 * 13 / 10);
    // The first and last samples are near silence, not a jump to full level.
    EXPECT_LT(std::abs(s.front()), 100);
    EXPECT_LT(std::abs(s.back()), 100);
}

TEST(QueueSpeakerTiming, SilentPlayerKeepsTimeAndStopDiscardsAtOnce) {
    auto speaker = makeSpeaker("none");
    TunePlayer player(*speaker);
    auto start = Clock::now();
    player.playTune(kShortTune);
    expectTook(start, 0.49);
    EXPECT_FALSE(speaker->busy());

    start = Clock::now();
    player.playTune("MB O1 CCCC");  // 2 s in the background
    EXPECT_LT(secondsSince(start), kAtOnce);
    EXPECT_TRUE(speaker->busy());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    start = Clock::now();
    player.silence();
    EXPECT_FALSE(speaker->busy());
    EXPECT_LT(secondsSince(start), kAtOnce);
    speaker->waitUntilDrained();  // returns at once: nothing left
    EXPECT_LT(secondsSince(start), kAtOnce);
}

TEST(QueueSpeakerTiming, ATuneLongerThanTheQueueReturnsOnceTheRestFits) {
    auto speaker = makeSpeaker("none");
    TunePlayer player(*speaker);
    std::string text = "MB ML T255 L16 ";  // 41 notes of 23 units, one entry each
    for (int i = 0; i < 41; ++i) text += "C";
    auto start = Clock::now();
    player.playTune(text);
    // One sounds, 38 wait, and the last two each waited for the player to
    // take one more.
    expectTook(start, 2 * 23 / 400.0);
    EXPECT_TRUE(speaker->busy());
}

TEST(QueueSpeakerWav, TheFileIsWholeWhilePlayingAndEndsWhereStopCutTheSound) {
    std::string path = tempPath("zeph-stop");
    Clock::time_point start;
    double cutAfter = 0;
    {
        auto speaker = makeSpeaker("wav:" + path);
        TunePlayer player(*speaker);
        start = Clock::now();
        player.playTune(BuzzTune);  // about 1 s
        // Complete at every moment, so any ending leaves a playable file;
        // read until a tenth of a second is in it (at once on an idle
        // machine, later on a busy one).
        std::size_t sofar = 0;
        while (sofar <= 48000u / 10 && secondsSince(start) < 0.8) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            auto wav = testing::readWav(path, true);
            ASSERT_TRUE(wav.has_value()) << "after " << secondsSince(start) << " s";
            sofar = wav->samples.size();
        }
        EXPECT_GT(sofar, 48000u / 10);
        player.silence();
        cutAfter = secondsSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    auto wav = testing::readWav(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(wav.has_value());
    double seconds = static_cast<double>(wav->samples.size()) / 48000.0;
    EXPECT_GT(seconds, 0.1);
    // The sound ends where it was cut, however long the reading above took
    // on a busy machine.
    EXPECT_LT(seconds, cutAfter + 0.05);
}

// A stand-in for a sound card: takes frames into a 40 ms buffer that empties
// in real time, and can be made to fail after some frames.
class FakeDevice : public AudioSink {
public:
    explicit FakeDevice(std::int64_t failAfterFrames = -1, std::int64_t bufferFrames = 48000 * 40 / 1000)
        : failAfter_(failAfterFrames), buffer_(bufferFrames) {}
    bool open() override { return true; }
    bool devicePaced() const override { return true; }
    bool write(const std::int16_t*, int count, const std::atomic<bool>& cancel) override {
        while (count > 0) {
            if (cancel) return true;
            if (failAfter_ >= 0 && *accepted_ >= failAfter_) return false;
            if (!running_) {
                running_ = true;
                start_ = Clock::now();
                written_ = 0;
            }
            int room = static_cast<int>(std::min<std::int64_t>(buffer_ - pendingFrames(), 1 << 30));
            if (room <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            int n = std::min(room, count);
            written_ += n;
            *accepted_ += n;
            count -= n;
        }
        return true;
    }
    int pendingFrames() override {
        if (!running_) return 0;
        auto played = static_cast<std::int64_t>(secondsSince(start_) * 48000);
        return static_cast<int>(std::max<std::int64_t>(0, written_ - played));
    }
    void endStream() override { running_ = false; }

    std::shared_ptr<std::int64_t> accepted() const { return accepted_; }

private:
    std::int64_t failAfter_;
    std::int64_t buffer_;
    std::shared_ptr<std::int64_t> accepted_ = std::make_shared<std::int64_t>(0);
    bool running_ = false;
    Clock::time_point start_;
    std::int64_t written_ = 0;
};

TEST(QueueSpeakerDevice, APacedDeviceGetsEveryFrameAndTheTuneEndsWhenHeard) {
    auto device = std::make_unique<FakeDevice>();
    auto accepted = device->accepted();
    QueueSpeaker speaker(std::move(device));
    TunePlayer player(speaker);
    auto start = Clock::now();
    player.playTune(kShortTune);
    expectTook(start, 0.49);
    EXPECT_EQ(*accepted, 4 * (43 + 6) * 120);
    EXPECT_FALSE(speaker.silentFallback());
}

TEST(QueueSpeakerDevice, ADeviceThatSwallowsFramesAtOnceDoesNotHurryTheTune) {
    QueueSpeaker speaker(std::make_unique<FakeDevice>(-1, std::int64_t{1} << 40));
    TunePlayer player(speaker);
    auto start = Clock::now();
    player.playTune(kShortTune);
    expectTook(start, 0.49);
}

TEST(QueueSpeakerDevice, ADeviceFailingMidTuneLeavesTheTimingAlone) {
    auto device = std::make_unique<FakeDevice>(48000 / 5);  // fails after 0.2 s
    QueueSpeaker speaker(std::move(device));
    TunePlayer player(speaker);
    auto start = Clock::now();
    player.playTune(kShortTune);
    expectTook(start, 0.49);
    EXPECT_TRUE(speaker.silentFallback());
    // And it goes on playing silently with the same timing.
    start = Clock::now();
    player.playTune(kShortTune);
    expectTook(start, 0.49);
}

// A WAV path that cannot take the sound: the tunes keep their timing in
// silence, and the speaker says why, for the player to read at the end. A
// FIFO that nobody reads never holds the player.
TEST(QueueSpeakerWav, APathThatCannotBeWrittenIsReportedAndPlaysSilently) {
    const std::string dir = tempPath("zeph-unwritable");
    std::filesystem::create_directory(dir);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/directory");
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/missing/tunes.wav", "No such file or directory"},
        {dir + "/fifo", "not a regular file"},
        {dir + "/directory", "not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        QueueSpeaker speaker(makeWavSink(path));
        TunePlayer player(speaker);
        auto start = Clock::now();
        player.playTune(kShortTune);
        expectTook(start, 0.49);
        EXPECT_EQ(speaker.problem(),
                  "cannot write the sound to " + path + ": " + reason + "; the tunes went on silently");
    }
    // A file that takes the sound has nothing to report.
    {
        QueueSpeaker speaker(makeWavSink(dir + "/tunes.wav"));
        EXPECT_EQ(speaker.problem(), "");
    }
    std::filesystem::remove_all(dir);
}

// The program asks at its end, maybe before the player thread has had a turn
// on a busy machine, maybe after a stop emptied the queue: the first tone's
// try to open the sink is still what it hears.
TEST(QueueSpeakerWav, TheProblemOfTheFirstToneIsToldAtOnceAndAfterAStop) {
    const std::string dir = tempPath("zeph-told");
    std::filesystem::create_directory(dir);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const std::string told =
        "cannot write the sound to " + dir + "/fifo: not a regular file; the tunes went on silently";
    for (bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "after a stop" : "at once");
        QueueSpeaker speaker(makeWavSink(dir + "/fifo"));
        speaker.append({440, 400});
        if (stopFirst) speaker.stop();
        EXPECT_EQ(speaker.problem(), told);
    }
    std::filesystem::remove_all(dir);
}

TEST(QueueSpeakerDevice, AMissingSoundDeviceIsSilentInEveryWay) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto start = Clock::now();
    {
        QueueSpeaker speaker(makeAlsaSink("zeph_no_such_device"));
        TunePlayer player(speaker);
        player.playTune(kShortTune);
        expectTook(start, 0.49);
        EXPECT_TRUE(speaker.silentFallback());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace zeph
