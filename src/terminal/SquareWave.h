// The sound of the queue's entries, one after the other on a stream's frame
// line: a band-limited square wave at a quarter of full scale, faded in and
// out over about 2 ms at the ends of a tone, except where a tone runs on into
// the next one. A rest is silence.
#pragma once

#include <cstdint>

namespace zeph {

class SquareWave {
public:
    explicit SquareWave(int rate) : rate_(rate) {}

    // A new stream: no tone runs on into the first entry.
    void restart();
    // Begins an entry of `frequency` Hz (0 or less: a rest) on the stream
    // frames from `start` to before `end`.
    void beginEntry(int frequency, std::int64_t start, std::int64_t end);
    std::int64_t entryEnd() const { return end_; }
    // The first frame of the closing fade.
    std::int64_t fadeStart() const { return end_ - ramp_; }
    // Whether the tone's end is decided; a rest's always is.
    bool endDecided() const { return endDecided_; }
    // Decides the tone's end: it flows into the entry behind it when that is
    // a tone, and fades out otherwise.
    void decideEnd(bool nextIsTone);
    // Renders the stream frames from `from` to before `to` of the entry.
    void render(std::int16_t* out, std::int64_t from, std::int64_t to);

private:
    int rate_;
    int frequency_ = 0;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    std::int64_t ramp_ = 0;
    bool rampIn_ = false;
    bool rampOut_ = true;
    bool endDecided_ = false;
    bool toneRunsOn_ = false;  // the previous tone flows into this one
    double phase_ = 0.0;
};

}  // namespace zeph
