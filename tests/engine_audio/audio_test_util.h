#pragma once
// Helpers shared by the sound tests: log capture, synthetic clips and signal measures.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"
#include "tests/support/log_lines.h"

namespace audiotest {

using LogCapture = trolleysim_test::LogLines;

inline std::vector<std::int16_t> SineSamples(double freq, double seconds, int rate, double amp = 0.5) {
    const auto n = static_cast<size_t>(std::lround(seconds * rate));
    std::vector<std::int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(
            std::lround(amp * 32767.0 * std::sin(2 * M_PI * freq * double(i) / rate)));
    return s;
}

inline std::shared_ptr<eng::AudioClip> SineClip(double freq, double seconds, int rate = 44100,
                                                double amp = 0.5) {
    return std::make_shared<eng::AudioClip>("sine", SineSamples(freq, seconds, rate, amp), 1, rate);
}

// Root mean square of one channel of interleaved stereo, frames [from, to).
inline double Rms(const std::vector<float>& lr, int channel, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += double(lr[2 * i + channel]) * lr[2 * i + channel];
    return to > from ? std::sqrt(s / double(to - from)) : 0.0;
}

// Sign changes of one channel over frames [from, to), ignoring near-silence.
inline int ZeroCrossings(const std::vector<float>& lr, int channel, size_t from, size_t to) {
    int n = 0;
    int last = 0;
    for (size_t i = from; i < to; ++i) {
        const float x = lr[2 * i + channel];
        const int s = x > 1e-4f ? 1 : (x < -1e-4f ? -1 : 0);
        if (s && last && s != last) ++n;
        if (s) last = s;
    }
    return n;
}

}  // namespace audiotest
