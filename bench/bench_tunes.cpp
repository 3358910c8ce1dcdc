// The tune player's costs: how long a background playTune holds the game up,
// and how much of a core the player thread takes while a tune sounds.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>

#include <chrono>
#include <cstdio>
#include <string>

#include "console/TunePlayer.h"
#include "terminal/QueueSpeaker.h"

namespace {

using zeph::TunePlayer;

struct DiscardingSpeaker : zeph::Speaker {
    void append(zeph::SoundEntry) override {}
    bool roomWithin(int) override { return true; }
    void waitUntilDrained() override {}
    bool busy() override { return false; }
    void stop() override {}
};

std::string_view tuneNamed(int index) {
    switch (index) {
    case 0: return zeph::BuzzTune;
    case 1: return zeph::WarningTune;
    default: return zeph::VictoryTune;
    }
}

const char* tuneName(int index) { return index == 0 ? "BuzzTune" : index == 1 ? "WarningTune" : "VictoryTune"; }

// Reading the text alone.
void BM_PlayTuneParseOnly(benchmark::State& state) {
    DiscardingSpeaker speaker;
    TunePlayer player(speaker);
    player.playTune("MB");
    std::string_view tune = tuneNamed(static_cast<int>(state.range(0)));
    for (auto _ : state) player.playTune(tune);
    state.SetLabel(tuneName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PlayTuneParseOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A background playTune into the real queue with its player thread running;
// the queue is emptied between calls (outside the timing) so it never fills.
void BM_PlayTuneBackground(benchmark::State& state) {
    auto speaker = zeph::makeSpeaker("none");
    TunePlayer player(*speaker);
    player.playTune("MB");
    std::string_view tune = tuneNamed(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        player.playTune(tune);
        state.PauseTiming();
        speaker->stop();
        state.ResumeTiming();
    }
    state.SetLabel(tuneName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PlayTuneBackground)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The three tunes played through (4.65 s of sound); reports the player
// thread's CPU time as a share of one core over that time.
void playThrough(benchmark::State& state, std::unique_ptr<zeph::AudioSink> sink) {
    zeph::QueueSpeaker speaker(std::move(sink));
    TunePlayer player(speaker);
    for (auto _ : state) {
        auto cpuBefore = speaker.playerCpuTime();
        auto start = std::chrono::steady_clock::now();
        player.playTune(zeph::WarningTune);
        player.playTune(zeph::VictoryTune);
        player.playTune(zeph::BuzzTune);
        speaker.waitUntilDrained();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double cpu = std::chrono::duration<double>(speaker.playerCpuTime() - cpuBefore).count();
        state.counters["player_cpu_percent"] = 100.0 * cpu / wall;
        state.counters["played_seconds"] = wall;
        state.counters["silent_fallback"] = speaker.silentFallback() ? 1 : 0;
    }
}

void BM_PlayerThreadCpuSilent(benchmark::State& state) { playThrough(state, std::make_unique<zeph::SilentSink>()); }
BENCHMARK(BM_PlayerThreadCpuSilent)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlayerThreadCpuWav(benchmark::State& state) {
    std::string path = "/tmp/zeph-bench-" + std::to_string(::getpid()) + ".wav";
    playThrough(state, zeph::makeWavSink(path));
    std::remove(path.c_str());
}
BENCHMARK(BM_PlayerThreadCpuWav)->Iterations(1)->Unit(benchmark::kMillisecond);

// ALSA's "null" device: the whole device path (non-blocking writes, delay
// queries, drops) without a sound card.
void BM_PlayerThreadCpuAlsaNull(benchmark::State& state) { playThrough(state, zeph::makeAlsaSink("null")); }
BENCHMARK(BM_PlayerThreadCpuAlsaNull)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
