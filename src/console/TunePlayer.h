// Stand-in for the tune player until the real one is merged: the same names
// and calls, so the callers do not change. It queues one tone per note letter
// at the note's pitch and ignores lengths, tempo and articulation.
#pragma once

#include <array>
#include <string_view>

#include "host/Speaker.h"

namespace zeph {

// Every rejected entry.
inline constexpr std::string_view BuzzTune = "MB O1 ccc";
// Before the erase confirmation.
inline constexpr std::string_view WarningTune = "O1 ccc";
// A player has found his secret word.
inline constexpr std::string_view VictoryTune = "O3 L4 T180 A MS E ML L16 A L4 G MS C ML L16 D L4 E G";

// Frequency in Hz of semitone 0 (C) to 11 (B) in octave 0 to 6.
inline int noteFrequency(int semitone, int octave) {
    constexpr std::array<int, 12> top = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};
    const int divisor = 1 << (6 - octave);
    return (top[static_cast<std::size_t>(semitone)] + divisor / 2) / divisor;
}

class TunePlayer {
public:
    explicit TunePlayer(Speaker& speaker) : speaker_(speaker) {}
    TunePlayer(const TunePlayer&) = delete;
    TunePlayer& operator=(const TunePlayer&) = delete;

    void playTune(std::string_view text) {
        constexpr std::array<int, 7> semitone = {9, 11, 0, 2, 4, 5, 7};
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c == 'M' || c == 'L' || c == 'T') {
                ++i;  // the mode letter or the first digit; further digits are skipped below
                continue;
            }
            if (c == 'O' && i + 1 < text.size()) {
                octave_ = text[++i] - '0';
            } else if (c >= 'A' && c <= 'G') {
                speaker_.append({noteFrequency(semitone[static_cast<std::size_t>(c - 'A')], octave_), 10});
            }
        }
    }
    void silence() { speaker_.stop(); }

private:
    Speaker& speaker_;
    int octave_ = 4;
};

}  // namespace zeph
