#pragma once
// Small, deterministic synthesis helpers for the game's sounds. Everything here is plain maths on
// float buffers at one sample rate; randomness comes from seeded generators only, so that the same
// program writes the same files on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace soundgen {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<float>;

inline int Samples(double seconds) {
    return static_cast<int>(std::lround(seconds * kRate));
}

// xorshift32: tiny, fast and the same everywhere.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : s_(seed ? seed : 0x9e3779b9u) {}
    float Next() {  // uniform in [-1, 1)
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<float>(s_ >> 8) / 8388608.0f - 1.0f;
    }
    float Uniform(float lo, float hi) { return lo + (hi - lo) * (Next() * 0.5f + 0.5f); }

private:
    std::uint32_t s_;
};

// One-pole low-pass (cutoff in Hz).
class LowPass {
public:
    explicit LowPass(double cutoff) : a_(static_cast<float>(1.0 - std::exp(-2.0 * kPi * cutoff / kRate))) {}
    float operator()(float x) { return y_ += a_ * (x - y_); }

private:
    float a_;
    float y_ = 0;
};

// One-pole high-pass (cutoff in Hz).
class HighPass {
public:
    explicit HighPass(double cutoff) : lp_(cutoff) {}
    float operator()(float x) { return x - lp_(x); }

private:
    LowPass lp_;
};

// Band-pass biquad (constant peak gain), centre in Hz, q the sharpness.
class BandPass {
public:
    BandPass(double centre, double q) {
        const double w = 2.0 * kPi * centre / kRate, alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
        b0_ = static_cast<float>(alpha / a0);
        b2_ = -b0_;
        a1_ = static_cast<float>(-2.0 * std::cos(w) / a0);
        a2_ = static_cast<float>((1.0 - alpha) / a0);
    }
    float operator()(float x) {
        const float y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    float b0_, b2_, a1_, a2_;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

inline float Sine(double freq, double t, double phase = 0) {
    return static_cast<float>(std::sin(2.0 * kPi * freq * t + phase));
}

// Exponential decay with time constant tau (seconds), 1 at t = 0, 0 before.
inline float Decay(double t, double tau) {
    return t < 0 ? 0.0f : static_cast<float>(std::exp(-t / tau));
}

// Linear attack, flat hold, linear release; 0 outside [0, attack + hold + release].
inline float Envelope(double t, double attack, double hold, double release) {
    if (t < 0) return 0.0f;
    if (t < attack) return static_cast<float>(t / attack);
    t -= attack;
    if (t < hold) return 1.0f;
    t -= hold;
    if (t < release) return static_cast<float>(1.0 - t / release);
    return 0.0f;
}

// Adds `x` at sample i of a loop, wrapping round: a tail that runs past the end sounds at the start,
// so the loop has no seam.
inline void AddWrapped(Buffer& b, long i, float x) {
    const long n = static_cast<long>(b.size());
    b[static_cast<size_t>(((i % n) + n) % n)] += x;
}

// Makes a loop of n samples out of n + fade samples of a continuous sound: the extra tail is
// cross-faded (equal power, for uncorrelated noise) into the start.
inline Buffer CrossfadeLoop(const Buffer& src, int n) {
    const int fade = static_cast<int>(src.size()) - n;
    Buffer out(src.begin(), src.begin() + n);
    for (int i = 0; i < fade; ++i) {
        const double a = 0.5 * kPi * (i + 0.5) / fade;
        out[static_cast<size_t>(i)] = static_cast<float>(src[static_cast<size_t>(i)] * std::sin(a) +
                                                         src[static_cast<size_t>(n + i)] * std::cos(a));
    }
    return out;
}

// Turns a loop round so that it begins at its rising zero crossing closest to silence: the loop
// stays seamless and the first play starts without a click.
inline void StartAtZeroCrossing(Buffer& b) {
    size_t best = 0;
    float bestLevel = 2;
    for (size_t i = 0; i + 1 < b.size(); ++i) {
        if (!(b[i] <= 0 && b[i + 1] > 0)) continue;
        const float level = std::fabs(b[i]);
        if (level < bestLevel) {
            bestLevel = level;
            best = i;
        }
    }
    std::rotate(b.begin(), b.begin() + static_cast<long>(best), b.end());
}

inline void Normalize(Buffer& b, float peak) {
    float m = 0;
    for (float x : b) m = std::max(m, std::fabs(x));
    if (m <= 0) return;
    for (float& x : b) x *= peak / m;
}

// Short linear fades at both ends, so that one-shot sounds start and end at silence.
inline void FadeEnds(Buffer& b, double inSeconds, double outSeconds) {
    const int fi = std::min<int>(Samples(inSeconds), static_cast<int>(b.size()));
    const int fo = std::min<int>(Samples(outSeconds), static_cast<int>(b.size()));
    for (int i = 0; i < fi; ++i) b[static_cast<size_t>(i)] *= static_cast<float>(i) / static_cast<float>(fi);
    for (int i = 0; i < fo; ++i)
        b[b.size() - 1 - static_cast<size_t>(i)] *= static_cast<float>(i) / static_cast<float>(fo);
}

inline std::vector<std::int16_t> ToPcm16(const Buffer& b) {
    std::vector<std::int16_t> out(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        const float x = std::clamp(b[i], -1.0f, 1.0f);
        out[i] = static_cast<std::int16_t>(std::lround(x * 32767.0f));
    }
    return out;
}

// Equal-tempered pitch of a MIDI note number (69 = A4 = 440 Hz).
inline double Note(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

}  // namespace soundgen
