// The tune player: short music texts become tones and silences on the sound
// queue. Its settings (octave, tempo, default length, articulation and
// foreground/background mode) carry over from one tune to the next for the
// whole run, so the same text can sound different later in a run.
#pragma once

#include <functional>
#include <string_view>

#include "host/Speaker.h"

namespace zeph {

// Every rejected entry.
inline constexpr std::string_view BuzzTune = "MB O1 ccc";
// Before the erase confirmation.
inline constexpr std::string_view WarningTune = "O1 ccc";
// A player has found his secret word.
inline constexpr std::string_view VictoryTune = "O3 L4 T180 A MS E ML L16 A L4 G MS C ML L16 D L4 E G";

enum class Articulation { Normal, Legato, Staccato };

struct TuneState {
    int octave = 4;   // 0 to 6
    int tempo = 120;  // quarter notes per minute, 32 to 255
    int length = 4;   // default note length, 1 to 64 (4 is a quarter note)
    Articulation articulation = Articulation::Normal;
    bool background = false;
    bool operator==(const TuneState&) const = default;
};

// Frequency in Hz of semitone 0 (C) to 11 (B) in octave 0 to 6: the top
// octave's whole-Hz value halved once per octave below it, rounded half up.
int noteFrequency(int semitone, int octave);
// Duration in 1/400 s of a note of `length` (1 whole, 4 quarter, ...) at
// `tempo`, with `dots` dots.
int noteUnits(int tempo, int length, int dots);

// A note of `units` split into its tone and the silence after it (0: none).
struct NoteSplit {
    int tone;
    int silence;
};
NoteSplit splitNote(int units, Articulation articulation);

class TunePlayer {
public:
    explicit TunePlayer(Speaker& speaker) : speaker_(speaker) {}
    // Silences the speaker: the end of the program.
    ~TunePlayer();
    TunePlayer(const TunePlayer&) = delete;
    TunePlayer& operator=(const TunePlayer&) = delete;

    // Reads `text` from left to right, changing the settings and queueing its
    // notes. In foreground mode it returns when everything queued has
    // sounded; in background mode as soon as the last note is queued. An
    // invalid text raises error 5 where it fails; what came before stays
    // done.
    void playTune(std::string_view text);

    // Discards the queue and silences at once. Every ending of the program
    // calls this before its last words.
    void silence() { speaker_.stop(); }

    const TuneState& state() const { return state_; }

    // Called before a foreground tune waits for its end, so that the screen
    // is shown while it sounds.
    void setBeforeWaiting(std::function<void()> beforeWaiting) { beforeWaiting_ = std::move(beforeWaiting); }
    // Called again and again while the queue is full and an entry waits for
    // room, so the keyboard is watched (for Ctrl+C) meanwhile; it may throw.
    void setWhileFull(std::function<void()> whileFull) { whileFull_ = std::move(whileFull); }

private:
    // Queues one entry, watching the keyboard while it waits for room.
    void append(SoundEntry entry);
    void playNote(int frequency, int units);

    Speaker& speaker_;
    TuneState state_;
    std::function<void()> beforeWaiting_;
    std::function<void()> whileFull_;
};

}  // namespace zeph
