#include "host/SoundTimeline.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

TEST(SoundTimeline, EntriesFollowEachOtherAndLeaveTheQueueWhenTheyStart) {
    SoundTimeline t;
    t.append({131, 4}, 1000);  // 10 ms from 1 ms on
    t.append({0, 2}, 1000);
    // Appended while silent: starts at once, not where the last one ended.
    EXPECT_EQ(t.slots()[0].startMicros, 1000);
    EXPECT_EQ(t.slots()[1].startMicros, 11000);
    EXPECT_EQ(t.end(), 16000);
    EXPECT_EQ(t.waiting(1000), 1);
    EXPECT_EQ(t.nextStart(1000), 11000);
    EXPECT_EQ(t.waiting(11000), 0);
    EXPECT_EQ(t.nextStart(12000), 12000);
    EXPECT_TRUE(t.busy(15999));
    EXPECT_FALSE(t.busy(16000));
    t.append({262, 4}, 50000);
    EXPECT_EQ(t.slots()[2].startMicros, 50000);
}

TEST(SoundTimeline, FullAtTheLimitOfWaitingEntries) {
    SoundTimeline t;
    for (int i = 0; i <= kSoundQueueLimit; ++i) t.append({440, 1}, 0);
    // The first sounds; the other 38 wait.
    EXPECT_TRUE(t.full(0));
    EXPECT_EQ(t.nextStart(0), 2500);
    EXPECT_FALSE(t.full(2500));
}

TEST(SoundTimeline, StopDropsWhatHasNotStartedAndCutsWhatSounds) {
    SoundTimeline t;
    t.append({131, 4}, 0);
    t.append({0, 4}, 0);
    t.append({131, 4}, 0);
    EXPECT_EQ(t.stop(5000), 2);
    ASSERT_EQ(t.slots().size(), 1u);
    EXPECT_EQ(t.slots()[0].endMicros, 5000);
    EXPECT_FALSE(t.busy(5000));
}

TEST(SoundTimeline, ForgetKeepsWhatSoundsOrWaitsAndTheLastEntry) {
    SoundTimeline t;
    for (int i = 0; i < 4; ++i) t.append({440, 4}, 0);  // 0-10, 10-20, 20-30, 30-40 ms
    t.forget(15000);
    ASSERT_EQ(t.slots().size(), 3u);
    EXPECT_EQ(t.slots()[0].startMicros, 10000);
    t.forget(100000);
    ASSERT_EQ(t.slots().size(), 1u);
    EXPECT_EQ(t.end(), 40000);
    // The next entry still follows on from it.
    EXPECT_EQ(t.append({440, 4}, 35000).startMicros, 40000);
}

}  // namespace
}  // namespace zeph
