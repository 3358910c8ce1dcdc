#include "terminal/SquareWave.h"

#include <algorithm>

namespace zeph {
namespace {

constexpr double kAmplitude = 32767.0 / 4;  // a quarter of full scale
constexpr int kRampMicros = 2000;

// The correction that band-limits a step of the naive square wave at phase
// 0; `t` is the phase, `dt` the phase step per frame.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// sin(pi * y) for -1/2 <= y <= 1/2, from its series to the 19th power: off
// by less than 1e-15, and no maths library needed.
double sinOfPiTimes(double y) {
    const double x = 3.14159265358979323846 * y;
    const double x2 = x * x;
    double sum = 1.0;
    for (int k = 19; k > 1; k -= 2) sum = 1.0 - sum * x2 / static_cast<double>(k * (k - 1));
    return x * sum;
}

// A smooth rise from 0 to 1 over `length` frames (half a cosine wave); step 0
// is the first frame.
double rampGain(std::int64_t step, std::int64_t length) {
    const double x = static_cast<double>(step + 1) / static_cast<double>(length + 1);
    return 0.5 + 0.5 * sinOfPiTimes(x - 0.5);
}

}  // namespace

void SquareWave::restart() {
    toneRunsOn_ = false;
    phase_ = 0.0;
}

void SquareWave::beginEntry(int frequency, std::int64_t start, std::int64_t end) {
    frequency_ = frequency;
    start_ = start;
    end_ = end;
    const bool tone = frequency > 0;
    ramp_ = std::min<std::int64_t>(static_cast<std::int64_t>(rate_) * kRampMicros / 1000000, (end - start) / 3);
    rampIn_ = tone && !toneRunsOn_;
    // A fresh tone starts mid-way through its high half, away from an edge.
    if (!tone || !toneRunsOn_) phase_ = 0.25;
    rampOut_ = true;
    endDecided_ = !tone;
    toneRunsOn_ = false;
}

void SquareWave::decideEnd(bool nextIsTone) {
    rampOut_ = !nextIsTone;
    toneRunsOn_ = nextIsTone;
    endDecided_ = true;
}

void SquareWave::render(std::int16_t* out, std::int64_t from, std::int64_t to) {
    if (frequency_ <= 0) {
        std::fill(out, out + (to - from), std::int16_t{0});
        return;
    }
    double dt = static_cast<double>(frequency_) / static_cast<double>(rate_);
    for (std::int64_t f = from; f < to; ++f) {
        double half = phase_ < 0.5 ? phase_ + 0.5 : phase_ - 0.5;
        double value = (phase_ < 0.5 ? 1.0 : -1.0) + polyBlep(phase_, dt) - polyBlep(half, dt);
        double gain = 1.0;
        if (rampIn_ && f - start_ < ramp_) gain = rampGain(f - start_, ramp_);
        if (rampOut_ && end_ - f <= ramp_) gain = std::min(gain, rampGain(end_ - 1 - f, ramp_));
        double sample = std::clamp(value * gain * kAmplitude, -32767.0, 32767.0);
        *out++ = static_cast<std::int16_t>(sample < 0 ? sample - 0.5 : sample + 0.5);
        phase_ += dt;
        if (phase_ >= 1.0) phase_ -= 1.0;
    }
}

}  // namespace zeph
