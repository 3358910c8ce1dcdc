// The tune player on the scripted host's virtual clock: what waits, what
// plays in the background, and what one tune leaves to the next.
#include <gtest/gtest.h>

#include <string>

#include "console/Console.h"
#include "console/TunePlayer.h"
#include "scripted/ScriptedHost.h"

namespace zeph {
namespace {

constexpr std::int64_t kUnitMicros = 2500;

struct TuneSession : ::testing::Test {
    ScriptedHost host;
    VirtualSpeaker& speaker = host.virtualSpeaker();
    TunePlayer player{host.speaker()};

    // Every entry starts exactly where the one before it ended.
    void expectBackToBack() {
        const auto& played = speaker.played();
        for (std::size_t i = 1; i < played.size(); ++i)
            EXPECT_EQ(played[i].startMicros, played[i - 1].endMicros) << "entry " << i;
    }
};

TEST_F(TuneSession, FirstBuzzReturnsAtOnceAndPlaysOn) {
    player.playTune(BuzzTune);
    EXPECT_EQ(host.nowMicros(), 0);
    EXPECT_TRUE(speaker.busy());
    ASSERT_EQ(speaker.played().size(), 6u);
    host.advance(1500 * 1000 - 1);
    EXPECT_TRUE(speaker.busy());
    host.advance(1);
    EXPECT_FALSE(speaker.busy());
}

TEST_F(TuneSession, FirstWarningBlocksForOneAndAHalfSeconds) {
    player.playTune(WarningTune);
    EXPECT_EQ(host.nowMicros(), 1500 * 1000);
    EXPECT_FALSE(speaker.busy());
    expectBackToBack();
}

TEST_F(TuneSession, BuzzAfterVictoryIsOneUnbrokenSecondOfLowC) {
    player.playTune(VictoryTune);  // still foreground: waits for all 861 units
    EXPECT_EQ(host.nowMicros(), 861 * kUnitMicros);
    std::size_t before = speaker.played().size();
    player.playTune(BuzzTune);
    EXPECT_EQ(host.nowMicros(), 861 * kUnitMicros);
    const auto& played = speaker.played();
    ASSERT_EQ(played.size(), before + 3);
    for (std::size_t i = before; i < played.size(); ++i) EXPECT_EQ(played[i].entry, (SoundEntry{131, 133}));
    expectBackToBack();
    EXPECT_EQ(played.back().endMicros - played[before].startMicros, 399 * kUnitMicros);
}

TEST_F(TuneSession, TwoBuzzesInQuickSuccessionPlaySixNotesInOrder) {
    player.playTune(BuzzTune);
    host.advance(100 * 1000);
    player.playTune(BuzzTune);
    const auto& played = speaker.played();
    ASSERT_EQ(played.size(), 12u);
    for (std::size_t i = 0; i < played.size(); i += 2) {
        EXPECT_EQ(played[i].entry, (SoundEntry{131, 175})) << i;
        EXPECT_EQ(played[i + 1].entry, (SoundEntry{0, 25})) << i;
    }
    // The second call cut nothing short.
    for (const auto& p : played) EXPECT_EQ(p.endMicros - p.startMicros, p.entry.units * kUnitMicros);
    expectBackToBack();
    EXPECT_EQ(played.front().startMicros, 0);
}

// 45 legato notes of 5 units each: one entry per note.
std::string longTune(bool background) {
    std::string text = background ? "MB ML T255 L64 " : "ML T255 L64 ";
    for (int i = 0; i < 45; ++i) text += "C";
    return text;
}

TEST_F(TuneSession, ATuneLongerThanTheQueueWaitsForRoomThenReturns) {
    player.playTune(longTune(true));
    // The first note sounds at once and 38 wait; each of the last six needed
    // the player to take one more.
    EXPECT_EQ(host.nowMicros(), 6 * 5 * kUnitMicros);
    EXPECT_EQ(speaker.played().size(), 45u);
    EXPECT_EQ(speaker.waiting(), kSoundQueueLimit);
    expectBackToBack();
    speaker.waitUntilDrained();
    EXPECT_EQ(host.nowMicros(), 45 * 5 * kUnitMicros);
}

TEST_F(TuneSession, ALongForegroundTuneReturnsWhenAllHasSounded) {
    player.playTune(longTune(false));
    EXPECT_EQ(host.nowMicros(), 45 * 5 * kUnitMicros);
    EXPECT_FALSE(speaker.busy());
}

TEST_F(TuneSession, SilenceDiscardsTheQueueAndCutsTheToneShort) {
    player.playTune(BuzzTune);
    host.advance(100 * 1000);
    player.silence();
    EXPECT_FALSE(speaker.busy());
    EXPECT_EQ(speaker.discarded(), 5);
    ASSERT_EQ(speaker.played().size(), 1u);
    EXPECT_EQ(speaker.played()[0].endMicros, 100 * 1000);
    // A later tune starts afresh, now.
    player.playTune(BuzzTune);
    EXPECT_EQ(speaker.played()[1].startMicros, 100 * 1000);
}

TEST_F(TuneSession, KeysWaitedForLetABackgroundTuneSound) {
    host.wait(2000).type("x");
    player.playTune(BuzzTune);
    EXPECT_TRUE(host.speaker().busy());
    host.nextKey();
    EXPECT_FALSE(host.speaker().busy());
}

TEST_F(TuneSession, TheRefusalBeepWaitsUntilABackgroundTuneHasFinished) {
    Console console(host);
    player.playTune(BuzzTune);
    console.beep();
    EXPECT_EQ(host.nowMicros(), 1500 * 1000);
    EXPECT_EQ(host.bells(), 1);
}

}  // namespace
}  // namespace zeph
