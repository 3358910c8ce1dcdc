// Reading back what the speaker wrote to a WAV file, and taking it apart
// into tones and silences by their zero crossings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeph::testing {

struct WavData {
    int rate = 0;
    std::vector<std::int16_t> samples;
};

// A 16-bit mono PCM file whose header sizes agree with its length; nothing
// otherwise. `stillWriting` allows bytes past those the header counts (a
// chunk being appended right now); the samples are those counted.
std::optional<WavData> readWav(const std::string& path, bool stillWriting = false);

struct MeasuredSound {
    double frequency;  // Hz; 0 for a silence
    double seconds;
};

// Silences are runs of zero samples; sound between them splits into tones
// wherever the spacing of the zero crossings changes.
std::vector<MeasuredSound> measureSounds(const WavData& wav);

}  // namespace zeph::testing
