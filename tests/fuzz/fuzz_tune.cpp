// The music-text reader on arbitrary bytes: it either plays or raises error
// 5, and whatever it does leaves the tune settings in range and queues only
// sounds the player can render.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/TunePlayer.h"
#include "host/Error.h"

namespace {

struct CheckingSpeaker : zeph::Speaker {
    void append(zeph::SoundEntry entry) override {
        bool tone = entry.frequency >= 65 && entry.frequency <= 7902;
        if ((!tone && entry.frequency != 0) || entry.units < 1 || entry.units > 96000 * 2) std::abort();
    }
    // Entries are checked, not kept: there is always room.
    bool roomWithin(int) override { return true; }
    void waitUntilDrained() override {}
    bool busy() override { return false; }
    void stop() override {}
};

void checkState(const zeph::TuneState& s) {
    if (s.octave < 0 || s.octave > 6 || s.tempo < 32 || s.tempo > 255 || s.length < 1 || s.length > 64) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckingSpeaker speaker;
    zeph::TunePlayer player(speaker);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Play it twice: the second time starts from what the first left behind.
    for (int round = 0; round < 2; ++round) {
        try {
            player.playTune(text);
        } catch (const zeph::NumberedError& e) {
            if (e.code != zeph::ErrorCode::IllegalFunctionCall) std::abort();
        }
        checkState(player.state());
    }
    return 0;
}
