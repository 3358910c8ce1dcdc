#include "WavAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zeph::testing {

namespace {

std::uint32_t le(const unsigned char* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// A zero run at least this long (in seconds) is a silence, not a sample
// that happens to be 0 inside a tone.
constexpr double kMinSilence = 0.0005;
// Half-periods within this fraction of a tone's mean belong to it.
constexpr double kSameTone = 0.04;
// A tone shows at least this many half-periods; fewer are the one odd
// interval where one tone hands over to the next.
constexpr std::size_t kMinIntervals = 3;

struct Group {
    std::size_t first;  // index of the first crossing
    std::size_t last;   // index of the last crossing
    double sum;         // of the half-periods
    double mean() const { return sum / static_cast<double>(last - first); }
};

void measureRun(const std::vector<std::int16_t>& s, std::size_t begin, std::size_t end, double rate,
                std::vector<MeasuredSound>& out) {
    std::vector<double> crossings;
    for (std::size_t i = begin + 1; i < end; ++i) {
        bool before = s[i - 1] >= 0;
        bool after = s[i] >= 0;
        if (before == after) continue;
        double a = s[i - 1];
        double b = s[i];
        crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    std::vector<Group> groups;
    for (std::size_t k = 1; k < crossings.size(); ++k) {
        double interval = crossings[k] - crossings[k - 1];
        if (!groups.empty() && groups.back().last == k - 1 &&
            std::abs(interval - groups.back().mean()) <= kSameTone * groups.back().mean()) {
            groups.back().last = k;
            groups.back().sum += interval;
        } else {
            groups.push_back({k - 1, k, interval});
        }
    }
    std::erase_if(groups, [](const Group& g) { return g.last - g.first < kMinIntervals; });
    if (groups.empty()) {
        out.push_back({-1.0, static_cast<double>(end - begin) / rate});
        return;
    }
    double start = static_cast<double>(begin);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        double h1 = groups[g].mean();
        double stop = static_cast<double>(end);
        if (g + 1 < groups.size()) {
            // The hand-over lies in the interval between the two tones' last
            // and first regular crossings: part of a half-period of each.
            double ta = crossings[groups[g].last];
            double tb = crossings[groups[g + 1].first];
            double h2 = groups[g + 1].mean();
            double x = std::abs(h1 - h2) > 1e-9 ? (tb - ta - h2) / (h1 - h2) : 0.5;
            x = std::clamp(x, 0.0, 1.0);
            stop = tb > ta ? ta + x * h1 : ta;
        }
        out.push_back({rate / (2.0 * h1), (stop - start) / rate});
        start = stop;
    }
}

}  // namespace

std::optional<WavData> readWav(const std::string& path, bool stillWriting) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || std::memcmp(&bytes[0], "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVEfmt ", 8) != 0 ||
        std::memcmp(&bytes[36], "data", 4) != 0)
        return std::nullopt;
    if (le(&bytes[20], 2) != 1 || le(&bytes[22], 2) != 1 || le(&bytes[34], 2) != 16) return std::nullopt;
    std::uint32_t dataBytes = le(&bytes[40], 4);
    std::size_t counted = 44 + static_cast<std::size_t>(dataBytes);
    // While writing, the two sizes are brought up to date one after the other.
    bool riffAgrees = le(&bytes[4], 4) == 36 + dataBytes;
    if (bytes.size() < counted || (!stillWriting && (!riffAgrees || bytes.size() != counted))) return std::nullopt;
    bytes.resize(counted);
    WavData wav;
    wav.rate = static_cast<int>(le(&bytes[24], 4));
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        wav.samples.push_back(static_cast<std::int16_t>(le(&bytes[i], 2)));
    return wav;
}

std::vector<MeasuredSound> measureSounds(const WavData& wav) {
    const auto& s = wav.samples;
    double rate = wav.rate;
    auto minSilence = static_cast<std::size_t>(kMinSilence * rate);
    std::vector<MeasuredSound> out;
    std::size_t soundStart = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != 0) {
            ++i;
            continue;
        }
        std::size_t zeros = i;
        while (zeros < s.size() && s[zeros] == 0) ++zeros;
        if (zeros - i >= minSilence) {
            if (i > soundStart) measureRun(s, soundStart, i, rate, out);
            out.push_back({0.0, static_cast<double>(zeros - i) / rate});
            soundStart = zeros;
        }
        i = zeros;
    }
    if (s.size() > soundStart) measureRun(s, soundStart, s.size(), rate, out);
    return out;
}

}  // namespace zeph::testing
