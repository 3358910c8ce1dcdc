// The music-text reader and the tables behind it, against a speaker that
// only records what it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ErrorCode.h"
#include "console/TunePlayer.h"
#include "host/Error.h"

namespace zeph {
namespace {

// Keeps the entries in the order they arrive and counts the waits and stops. Since roomWithin
// answers true and busy answers false at once, a test runs through a whole tune without real time
// passing.
struct RecordingSpeaker : Speaker {
    std::vector<SoundEntry> entries;
    int drainWaits = 0;
    int stops = 0;
    void append(SoundEntry entry) override { entries.push_back(entry); }
    bool roomWithin(int) override { return true; }
    void waitUntilDrained() override { ++drainWaits; }
    bool busy() override { return false; }
    void stop() override { ++stops; }
};

using Entries = std::vector<SoundEntry>;

Entries repeat(const Entries& part, int times) {
    Entries all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The speaker has to stay declared before the player: members are built in order and destroyed in
// reverse, and the player still calls stop() on the speaker while it is being destroyed.
struct TunePlayerTest : ::testing::Test {
    RecordingSpeaker speaker;
    TunePlayer player{speaker};

    // Hands over the recorded entries and leaves the list empty, so the next check sees just what
    // was played since. The counters and the player's state are not reset.
    Entries take() { return std::exchange(speaker.entries, {}); }
    // Plays on the fixture's own player, so whatever the text changed or sounded before its fault
    // can be examined afterwards.
    ErrorCode raisedBy(std::string_view text) {
        return testing::errorCodeOf([&] { player.playTune(text); });
    }
};

// --- Tables ----------------------------------------------------------------

TEST(NoteFrequency, FollowsTheTopOctaveHalvedAndRoundedHalfUp) {
    struct Case {
        int semitone, octave, hz;
    };
    // The table holds octave 6, and each octave below halves it once more. Semitone 0 in octave 4
    // is 4186 / 4 = 1046.5, rounded up to 1047; in octave 2 it is 4186 / 16 = 261.6, so 262.
    const Case cases[] = {
        {0, 6, 4186}, {11, 6, 7902}, {9, 6, 7040},                // the table itself
        {9, 2, 440},  {0, 2, 262},   {9, 3, 880},   {7, 3, 784},  // octaves 2 and 3
        {4, 3, 659},  {2, 3, 587},   {0, 3, 523},   {0, 1, 131},  //
        {0, 4, 1047}, {4, 4, 1319},  {3, 4, 1245},                // exact halves round up
        {0, 0, 65},   {11, 0, 123},  {10, 5, 3730},               // 65.4, 123.47, 3729.5
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteFrequency(c.semitone, c.octave), c.hz) << "semitone " << c.semitone << " octave " << c.octave;
}

TEST(NoteUnits, WholeDivisionAndDotsEachAddingHalfThePreviousAddition) {
    struct Case {
        int tempo, length, dots, units;
    };
    // The undotted values fit 96000 / (tempo * length) with the fraction dropped: 96000 / (180 *
    // 4) = 133. Dots halve in whole numbers too: 133 + 66 = 199, then + 33 = 232, then + 16 = 248.
    const Case cases[] = {
        {120, 4, 0, 200}, {180, 4, 0, 133}, {180, 16, 0, 33}, {255, 64, 0, 5},  {32, 1, 0, 3000},
        {120, 4, 1, 300}, {120, 4, 2, 350}, {180, 4, 1, 199}, {180, 4, 2, 232}, {180, 4, 3, 248},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteUnits(c.tempo, c.length, c.dots), c.units) << c.tempo << "/" << c.length << "/" << c.dots;
}

TEST(SplitNote, NormalStaccatoLegato) {
    struct Case {
        int units;
        Articulation articulation;
        int tone, silence;
    };
    // Normal sounds 7/8 and rests 1/8, staccato 3/4 and 1/4, each part rounded down by itself. The
    // parts may therefore add up to less than the note: 133 gives 116 + 16 = 132. A tone is at
    // least 1 unit long, although 7/8 of 1 would round down to 0.
    const Case cases[] = {
        {200, Articulation::Normal, 175, 25},  {133, Articulation::Normal, 116, 16},
        {133, Articulation::Staccato, 99, 33}, {133, Articulation::Legato, 133, 0},
        {5, Articulation::Normal, 4, 0},       {1, Articulation::Normal, 1, 0},
        {1, Articulation::Staccato, 1, 0},     {5, Articulation::Staccato, 3, 1},
    };
    for (const Case& c : cases) {
        NoteSplit split = splitNote(c.units, c.articulation);
        EXPECT_EQ(split.tone, c.tone) << c.units;
        EXPECT_EQ(split.silence, c.silence) << c.units;
    }
}

// --- The game's tunes ------------------------------------------------------

const Entries kFirstVictory = {{880, 116}, {0, 16}, {659, 99}, {0, 33},    {880, 33}, {784, 133},
                               {523, 99},  {0, 33}, {587, 33}, {659, 133}, {784, 133}};

// A quarter note at tempo 120 is 200 units, split normally into 175 of tone and 25 of silence.
TEST_F(TunePlayerTest, FirstBuzzIsThreeNormalTonesAndSwitchesToBackground) {
    player.playTune(BuzzTune);
    EXPECT_EQ(take(), repeat({{131, 175}, {0, 25}}, 3));
    EXPECT_EQ(speaker.drainWaits, 0);
    // The fields are octave, tempo, default length, articulation and background, in that order.
    EXPECT_EQ(player.state(), (TuneState{1, 120, 4, Articulation::Normal, true}));
    // From now on every tune plays in the background.
    player.playTune(WarningTune);
    player.playTune(VictoryTune);
    EXPECT_EQ(speaker.drainWaits, 0);
}

// A new player starts in the foreground and the warning does not change that, so it waits once for
// the whole tune and not once per note.
TEST_F(TunePlayerTest, FirstWarningWaitsForItsThreeNotes) {
    player.playTune(WarningTune);
    EXPECT_EQ(take(), repeat({{131, 175}, {0, 25}}, 3));
    EXPECT_EQ(speaker.drainWaits, 1);
    EXPECT_FALSE(player.state().background);
}

TEST_F(TunePlayerTest, VictoryTuneRowByRowAndWhatItLeavesBehind) {
    player.playTune(VictoryTune);
    EXPECT_EQ(take(), kFirstVictory);
    // Tempo 180 and legato outlast the tune, which is why the next tests get different lengths
    // from the same texts.
    EXPECT_EQ(player.state(), (TuneState{3, 180, 4, Articulation::Legato, false}));
    // A second one starts legato.
    player.playTune(VictoryTune);
    // Only the opening note differs: its 116 + 16 units become one legato tone of 133. The later
    // notes match because the tune sets their articulation itself.
    Entries second = kFirstVictory;
    second.erase(second.begin(), second.begin() + 2);
    second.insert(second.begin(), {880, 133});
    EXPECT_EQ(take(), second);
}

// Tempo and articulation carry over from the victory tune, giving 133 units without a silence
// entry. The pitch stays 131 although octave 3 was left behind, where C would be 523.
TEST_F(TunePlayerTest, BuzzAndWarningAfterVictoryAreThreeLegatoTones) {
    player.playTune(VictoryTune);
    take();
    player.playTune(WarningTune);
    EXPECT_EQ(take(), repeat({{131, 133}}, 3));
    player.playTune(BuzzTune);
    EXPECT_EQ(take(), repeat({{131, 133}}, 3));
}

// --- Reading the text ------------------------------------------------------

TEST_F(TunePlayerTest, TheScreenIsShownBeforeAForegroundTuneWaits) {
    std::vector<int> shownAfterWaits;
    // Notes how many waits were already over when the callback ran. A 0 shows that it came before
    // the wait; a callback made afterwards would have noted 1.
    player.setBeforeWaiting([&] { shownAfterWaits.push_back(speaker.drainWaits); });
    player.playTune(WarningTune);  // the first tune: foreground
    EXPECT_EQ(shownAfterWaits, std::vector<int>{0});
    EXPECT_EQ(speaker.drainWaits, 1);
    // A buzz switches to the background, where no tune waits.
    player.playTune(BuzzTune);
    player.playTune(VictoryTune);
    player.playTune(WarningTune);
    // Still a single element: in the background the callback is skipped together with the wait.
    EXPECT_EQ(shownAfterWaits, std::vector<int>{0});
    EXPECT_EQ(speaker.drainWaits, 1);
}

TEST_F(TunePlayerTest, CaseBlanksAndTabsDoNotMatter) {
    player.playTune("o2 l8 ccc");
    Entries lower = take();
    for (std::string_view text : {"O2 L8 CCC", "O2L8CCC", " \tO 2\tL 8 c C\tc "}) {
        player.playTune(text);
        EXPECT_EQ(take(), lower) << text;
    }
    // An eighth at tempo 120 is 100 units; 87.5 and 12.5 are both rounded down.
    EXPECT_EQ(lower, repeat({{262, 87}, {0, 12}}, 3));
}

TEST_F(TunePlayerTest, SharpsFlatsLengthsAndDots) {
    struct Case {
        std::string_view text;
        Entries entries;
    };
    // A length of 0 means the default length, and two dots on an eighth give 100 + 50 + 25 = 175.
    // T288 plays like tempo 32, that is 288 - 256, so a whole note lasts 3000 units. Leading zeros
    // are accepted up to five digits.
    const Case cases[] = {
        {"O2 ML C#", {{277, 200}}},
        {"O2 ML C+", {{277, 200}}},
        {"O2 ML A-", {{415, 200}}},
        {"O2 ML D-", {{277, 200}}},
        {"O2 ML C8", {{262, 100}}},
        {"O2 ML C0", {{262, 200}}},
        {"O2 ML C.", {{262, 300}}},
        {"O2 ML C#8..", {{277, 175}}},
        {"O2 MN C64", {{262, 10}, {0, 1}}},
        {"O2 MS G", {{392, 150}, {0, 50}}},
        {"O2 MN T288 L1 C", {{262, 2625}, {0, 375}}},
        {"O2 ML T00120 C", {{262, 200}}},
    };
    for (const Case& c : cases) {
        player.playTune(c.text);
        EXPECT_EQ(take(), c.entries) << c.text;
        // Undoes T288 and L1, which would otherwise stretch the notes of the next case. Octave and
        // articulation need no reset, as each text sets both.
        player.playTune("T120 L4");
    }
}

TEST_F(TunePlayerTest, NotesByNumberPausesAndOctaveSteps) {
    struct Case {
        std::string_view text;
        Entries entries;
        int octaveAfter;
    };
    // Numbered notes count semitones from 1 at the bottom of octave 0: N34 is 33 = 2 * 12 + 9,
    // semitone 9 of octave 2, or 440. They leave the current octave alone. N0 is a pause, and the
    // octave steps stop at 0 and 6 without an error.
    const Case cases[] = {
        {"O4 ML N1", {{65, 200}}, 4},
        {"O4 ML N34", {{440, 200}}, 4},
        {"O4 ML N84", {{7902, 200}}, 4},
        {"O4 MN N34", {{440, 175}, {0, 25}}, 4},
        {"O4 ML N0", {{0, 200}}, 4},
        {"O4 ML N34.", {{440, 300}}, 4},
        {"O4 P4", {{0, 200}}, 4},
        {"O4 P8.", {{0, 150}}, 4},
        {"O3 ML > C < < C", {{1047, 200}, {262, 200}}, 2},
        {"O0 <", {}, 0},
        {"O6 >>", {}, 6},
    };
    for (const Case& c : cases) {
        player.playTune(c.text);
        EXPECT_EQ(take(), c.entries) << c.text;
        EXPECT_EQ(player.state().octave, c.octaveAfter) << c.text;
    }
}

TEST_F(TunePlayerTest, InvalidTextsRaiseError5) {
    // T256 and T287 wrap to 0 and 31, both below the lowest tempo of 32. L0 and P0 are refused
    // although C0 is a valid note, and six digits are too many even when the value would fit.
    // Sharps and flats need a black key, so B#, E+, C- and F- fail.
    for (std::string_view text : {"X",   "Q",    ";",    "C;",  "O",  "O7", "O 99999", "L",   "L0",      "L65",     "T",
                                  "T31", "T256", "T287", "B#",  "E+", "C-", "F-",      "C65", "C123456", "T000120", "M",
                                  "MX",  "MQ",   "N",    "N85", "P",  "P0", "P65",     "=",   "X$"}) {
        EXPECT_EQ(raisedBy(text), ErrorCode::IllegalFunctionCall) << text;
        // A text such as "C;" may have sounded a note before its fault; drop it.
        take();
    }
}

TEST_F(TunePlayerTest, AFaultKeepsWhatCameBeforeIt) {
    // T20 is out of range, so tempo 150 stays and E is never played. An eighth at 150 is 80 units,
    // staccato 60 + 20.
    EXPECT_EQ(raisedBy("O3 L8 MS T150 C D T20 E"), ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(player.state(), (TuneState{3, 150, 8, Articulation::Staccato, false}));
    EXPECT_EQ(take(), (Entries{{523, 60}, {0, 20}, {587, 60}, {0, 20}}));
    // The foreground wait is never reached.
    EXPECT_EQ(speaker.drainWaits, 0);
    // Background set before the fault stays too.
    EXPECT_EQ(raisedBy("MB O9"), ErrorCode::IllegalFunctionCall);
    EXPECT_TRUE(player.state().background);
}

// The speaker lives outside the inner block, so the stop made by the player's destructor can still
// be counted after the player is gone.
TEST(TunePlayerLifetime, EndingTheProgramSilencesTheSpeaker) {
    RecordingSpeaker speaker;
    {
        TunePlayer player(speaker);
        player.silence();
        EXPECT_EQ(speaker.stops, 1);
    }
    // One stop came from silence() and one from the destructor, which stops again even when
    // already silenced.
    EXPECT_EQ(speaker.stops, 2);
}

}  // namespace
}  // namespace zeph
