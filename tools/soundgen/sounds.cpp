/*
 * Synthesises the game's sounds sample by sample and lists them in one table. Each generator fills
 * a Buffer from sines, filtered noise and envelopes, then brings it to its own level with
 * Normalize. Loops hide their seam by using whole cycles, by wrapping note tails round to the
 * start or by a crossfade, while one-shot sounds fade their ends. Noise comes from fixed seeds and
 * generators keep their state in local variables, so repeated calls give the same samples. Adding,
 * removing or reordering noise draws therefore changes the samples that follow.
 */
#include "tools/soundgen/sounds.h"

#include <array>

namespace soundgen {
namespace {

double T(int i) {
    return static_cast<double>(i) / kRate;
}

// A hiss-like texture that still repeats exactly every `period` seconds: many sines at whole
// multiples of 1/period with random phases, instead of noise that would leave a seam.
struct PeriodicNoise {
    // Parallel lists: entry k of each describes the same sine.
    std::vector<double> freq, amp, phase;
    PeriodicNoise(std::uint32_t seed, int count, double lo, double hi, double period, double level) {
        Noise n(seed);
        for (int k = 0; k < count; ++k) {
            // Rounds to a whole number of cycles per period. With a period of 2 s, 1000.3 Hz
            // becomes round(2000.6) / 2 = 1000.5 Hz, which is 2001 cycles.
            double f =
                std::round(n.Uniform(static_cast<float>(lo), static_cast<float>(hi)) * period) / period;
            freq.push_back(f);
            amp.push_back(level * n.Uniform(0.5f, 1.0f));
            phase.push_back(n.Uniform(0.0f, static_cast<float>(2 * kPi)));
        }
    }
    // Sums every sine for every sample, so the cost is count times length: 120 sines over one
    // second of MotorHum is about 2.6 million sine calls.
    float operator()(double t) const {
        double s = 0;
        for (size_t k = 0; k < freq.size(); ++k) s += amp[k] * std::sin(2 * kPi * freq[k] * t + phase[k]);
        return static_cast<float>(s);
    }
};

// Traction motor: a low hum with a few harmonics and a thin whine; every component has a whole
// number of cycles per second, so the one-second loop is seamless at any playback pitch.
Buffer MotorHum() {
    const int n = kRate;
    const PeriodicNoise texture(11, 120, 250, 2500, 1.0, 0.004);
    Buffer b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = T(i);
        // The slow swell has to close as well. Multiplying 100 Hz by 4 Hz adds parts at 96 and 104
        // Hz, which are still whole numbers.
        const float am = 1.0f + 0.08f * Sine(4, t) + 0.04f * Sine(1, t, 1.0);
        const float hum = 0.5f * Sine(100, t) + 0.3f * Sine(200, t, 0.5) + 0.22f * Sine(300, t, 1.1) +
                          0.1f * Sine(400, t, 2.0) + 0.07f * Sine(600, t, 0.3);
        const float whine = 0.06f * Sine(900, t) + 0.035f * Sine(1350, t, 0.7);
        b[static_cast<size_t>(i)] = (hum + whine) * am + texture(t);
    }
    StartAtZeroCrossing(b);
    // The weights above matter only relative to each other, since the sum is scaled to its final
    // level here.
    Normalize(b, 0.5f);
    return b;
}

// Two-tone electric horn with a slight buzz; loops every half second.
Buffer Horn() {
    // Half a second holds 175 cycles of 350 Hz, 220 of 440 Hz and 25 of the 50 Hz buzz. A changed
    // pitch must stay an even number of hertz to keep the loop closed.
    const int n = kRate / 2;
    Buffer b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = T(i);
        float s = 0;
        for (int k = 1; k <= 12; ++k) {
            // Harmonics fall off as 1/k, with the even ones weakened further: 1, 0.3, 0.33, 0.15
            // and so on. The highest, 12 * 440 = 5280 Hz, is well below half the sample rate.
            const float a = (k % 2 ? 1.0f : 0.6f) / static_cast<float>(k);
            s += a * (Sine(350.0 * k, t) + 0.9f * Sine(440.0 * k, t, 0.3 * k));
        }
        b[static_cast<size_t>(i)] = s * (1.0f + 0.15f * Sine(50, t));
    }
    StartAtZeroCrossing(b);
    Normalize(b, 0.6f);
    return b;
}

// Air valve hiss with the leaves' rumble, ending in the thud of the leaves at their stop.
Buffer Door(std::uint32_t seed, double hold, double thudAt, double thudHz, double thudTau, bool rattle) {
    // Adds four layers: hiss, rumble, thud and tick. The length is fixed, so thudAt plus the ring
    // of the thud has to fit into 1.6 s. Each sample takes four noise values in the same order,
    // whether or not a layer can be heard yet.
    const int n = Samples(1.6);
    Noise noise(seed);
    HighPass hissHp(1800);
    LowPass hissLp(6500), rumbleLp(250), thudLp(1200);
    HighPass tickHp(2500);
    Buffer b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = T(i);
        const float hiss = hissLp(hissHp(noise.Next()));
        const float hissEnv = Envelope(t, 0.02, hold, 0.4) * (0.55f + 0.45f * Decay(t, 0.25));
        const float rumble = rumbleLp(noise.Next()) * 2.5f * Envelope(t - 0.1, 0.1, hold - 0.1, 0.2);
        // Time since the thud, negative before it. Only the Decay factors hold the thud and tick
        // back until then.
        const double td = t - thudAt;
        const float thudNoise = thudLp(noise.Next());
        float thud = (0.9f * Sine(thudHz, td) + 0.4f * Sine(thudHz * 2, td, 0.4)) * Decay(td, thudTau) +
                     0.8f * thudNoise * Decay(td, 0.015);
        float tick = tickHp(noise.Next()) * 0.4f * Decay(td, 0.004);
        if (rattle) {
            // A second, weaker strike 0.07 s after the first and 1.3 times as high. For DoorClose
            // that is at 1.02 s and 71.5 Hz.
            const double tr = td - 0.07;
            thud += 0.45f * Sine(thudHz * 1.3, tr) * Decay(tr, thudTau * 0.6);
            tick += 0.25f * Sine(2500, tr) * Decay(tr, 0.01);
        }
        b[static_cast<size_t>(i)] = 0.5f * hiss * hissEnv + 0.5f * rumble + thud + tick;
    }
    Normalize(b, 0.7f);
    FadeEnds(b, 0.002, 0.05);
    return b;
}
Buffer DoorOpen() {
    return Door(21, 0.9, 1.15, 65, 0.07, false);
}
// Sounds heavier than opening because the thud is lower (55 against 65 Hz), rings longer and has
// the rattle.
Buffer DoorClose() {
    return Door(22, 0.7, 0.95, 55, 0.1, true);
}

// Contactor: a hard click and its bounce.
Buffer Contactor() {
    const int n = Samples(0.2);
    Noise noise(31);
    HighPass hp(3000);
    Buffer b(static_cast<size_t>(n));
    // The noise comes in as an argument, so the click and its bounce share one filtered value and
    // the filter advances once per sample.
    auto click = [](double td, float hf) {
        return 0.5f * Sine(2300, td) * Decay(td, 0.008) + 0.6f * Sine(180, td) * Decay(td, 0.02) +
               hf * Decay(td, 0.0015);
    };
    for (int i = 0; i < n; ++i) {
        const double t = T(i);
        const float hf = hp(noise.Next());
        b[static_cast<size_t>(i)] = click(t, hf) + 0.4f * click(t - 0.011, hf);
    }
    Normalize(b, 0.6f);
    FadeEnds(b, 0.0005, 0.02);
    return b;
}

// Piston air compressor: six chugs a second over its motor; chug tails wrap round the two-second
// loop, so it repeats without a seam.
Buffer Compressor() {
    const int n = 2 * kRate;
    Buffer b(static_cast<size_t>(n));
    // The period must equal the two-second length of the buffer, or the hiss would jump at the
    // seam.
    const PeriodicNoise hiss(41, 40, 800, 4000, 2.0, 0.003);
    for (int i = 0; i < n; ++i) {
        const double t = T(i);
        b[static_cast<size_t>(i)] = 0.08f * Sine(150, t) + 0.05f * Sine(300, t, 0.6) + hiss(t);
    }
    Noise noise(42);
    // Six a second for two seconds; this has to change together with the length of the buffer.
    const int chugs = 12;
    for (int k = 0; k < chugs; ++k) {
        // Moves each chug by up to 5 ms so the rhythm isn't mechanical. The first can start up to
        // about 110 samples before zero, and the last, near 1.83 s, runs about 0.13 s past the
        // end, so AddWrapped is given indexes on both sides of the buffer.
        const double start = k / 6.0 + noise.Uniform(-0.005f, 0.005f);
        const float strength = k % 2 ? 0.75f : 1.0f;
        // New filters for each chug, so nothing rings over from the one before. The noise source
        // is shared and runs on, which makes the chugs differ.
        BandPass body(700, 0.8);
        HighPass valve(4000);
        const int len = Samples(0.3);
        const long s0 = std::lround(start * kRate);
        for (int j = 0; j < len; ++j) {
            const double td = T(j);
            float x = (0.8f * Sine(58, td) + 0.35f * Sine(116, td)) * Decay(td, 0.045) +
                      1.2f * body(noise.Next()) * Decay(td, 0.06);
            // Drawn even before the valve sounds at 0.09 s, so the filter has settled by then and
            // the noise sequence doesn't depend on the test below.
            const float v = valve(noise.Next());
            if (td >= 0.09) x += 0.3f * v * Decay(td - 0.09, 0.004);
            AddWrapped(b, s0 + j, strength * x);
        }
    }
    StartAtZeroCrossing(b);
    Normalize(b, 0.55f);
    return b;
}

// The frog of a wire switch struck by a pole head: inharmonic partials of a metal bar, twice.
Buffer Switch() {
    const int n = Samples(0.5);
    Noise noise(51);
    HighPass hp(2000);
    // The three arrays go together by index. At 520 Hz the partials lie near 520, 1433, 2810, 4645
    // and 6939 Hz, and the higher ones are weaker and die sooner.
    constexpr std::array<double, 5> ratio{1.0, 2.756, 5.404, 8.933, 13.345};
    constexpr std::array<float, 5> amp{1.0f, 0.6f, 0.4f, 0.25f, 0.15f};
    constexpr std::array<double, 5> tau{0.15, 0.09, 0.05, 0.03, 0.02};
    auto hit = [&](double td, double f0, float hf) {
        // Keeps the second hit silent until its time. It is written as 0.0f because all returns of
        // a lambda without a stated type must have the same type.
        if (td < 0) return 0.0f;
        float s = 0;
        for (size_t k = 0; k < ratio.size(); ++k)
            s += amp[k] * Sine(f0 * ratio[k], td, 0.7 * static_cast<double>(k)) * Decay(td, tau[k]);
        return s + 1.5f * hf * Decay(td, 0.003) + 0.5f * Sine(140, td) * Decay(td, 0.03);
    };
    Buffer b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = T(i);
        const float hf = hp(noise.Next());
        // The second hit comes 45 ms later, slightly higher and at about half strength.
        b[static_cast<size_t>(i)] = hit(t, 520, hf) + 0.55f * hit(t - 0.045, 540, hf);
    }
    Normalize(b, 0.8f);
    FadeEnds(b, 0.0005, 0.05);
    return b;
}

Buffer UiHover() {
    const int n = Samples(0.06);
    Buffer b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = T(i);
        // A 4 ms rise avoids a click at the start, which is why FadeEnds below gets no fade-in.
        const float env = t < 0.004 ? static_cast<float>(t / 0.004) : Decay(t - 0.004, 0.015);
        b[static_cast<size_t>(i)] = env * (Sine(1760, t) + 0.1f * Sine(3520, t));
    }
    Normalize(b, 0.3f);
    FadeEnds(b, 0, 0.01);
    return b;
}

Buffer UiClick() {
    const int n = Samples(0.09);
    Noise noise(61);
    HighPass hp(3000);
    Buffer b(static_cast<size_t>(n));
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = T(i);
        const double f = 900 + 500 * std::exp(-t / 0.01);  // a quick downward blip
        // The pitch falls from 1400 towards 900 Hz and is near 1084 Hz after 10 ms. The phase is
        // summed step by step because the frequency changes; sin(2 * pi * f * t) with a moving f
        // would give the wrong pitch.
        phase += 2 * kPi * f / kRate;
        const float env = (t < 0.001 ? static_cast<float>(t / 0.001) : 1.0f) * Decay(t, 0.02);
        b[static_cast<size_t>(i)] =
            env * static_cast<float>(std::sin(phase)) + 0.5f * hp(noise.Next()) * Decay(t, 0.002);
    }
    Normalize(b, 0.45f);
    FadeEnds(b, 0.0005, 0.01);
    return b;
}

// Four bars of I-vi-IV-V in C at 96 beats a minute: soft pad, plucked bass, arpeggio and a light
// shaker. Notes that ring past the end wrap round to the start, so the loop is seamless.
Buffer DepotMusic() {
    constexpr double beat = 60.0 / 96.0;
    constexpr int bars = 4;
    // Sixteen beats of 0.625 s make exactly 10 s, or 220500 samples.
    const int n = Samples(bars * 4 * beat);
    Buffer b(static_cast<size_t>(n));
    constexpr int chords[bars][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    constexpr int bass[bars] = {48, 45, 41, 43};
    // Adds one note to the mix. The voice is given time since its own start and is called once per
    // sample in rising order, which the shaker's filter depends on. It finishes before note
    // returns, so a voice may capture local variables by reference.
    auto note = [&](double start, double seconds, auto&& voice) {
        const long s0 = std::lround(start * kRate);
        const int len = Samples(seconds);
        for (int j = 0; j < len; ++j) AddWrapped(b, s0 + j, voice(T(j)));
    };
    Noise noise(71);
    for (int bar = 0; bar < bars; ++bar) {
        const double t0 = bar * 4 * beat;
        for (int m : chords[bar]) {
            const double f = Note(m);
            // The pad lasts 3.1 s in a bar of 2.5 s, so each chord overlaps the next by 0.6 s and
            // the last one fades out over the first.
            note(t0, 3.1, [f](double t) {
                const float env = Envelope(t, 0.4, 1.9, 0.8);
                // Two copies 0.3 percent above and below the note beat slowly against it and
                // soften the tone.
                return env * (0.05f * (Sine(f, t) + Sine(f * 1.003, t, 1.0) + Sine(f * 0.997, t, 2.0)) +
                              0.015f * Sine(2 * f, t, 0.5));
            });
        }
        for (int half = 0; half < 2; ++half) {
            const double f = Note(bass[bar]);
            note(t0 + half * 2 * beat, 1.2, [f](double t) {
                const float env = std::min(1.0f, static_cast<float>(t / 0.005)) * Decay(t, 0.35);
                return 0.25f * env * (Sine(f, t) + 0.4f * Sine(2 * f, t) + 0.15f * Sine(3 * f, t));
            });
        }
        // The chord an octave up, plus its root one octave higher. With the pattern below, the
        // first bar plays 72, 76, 79, 84, 79, 76, 72, 76.
        const int tones[4] = {chords[bar][0] + 12, chords[bar][1] + 12, chords[bar][2] + 12,
                              chords[bar][0] + 24};
        constexpr int pattern[8] = {0, 1, 2, 3, 2, 1, 0, 1};
        for (int e = 0; e < 8; ++e) {
            const double f = Note(tones[pattern[e]]);
            const double start = t0 + e * beat / 2;
            note(start, 0.9, [f](double t) {
                const float env = std::min(1.0f, static_cast<float>(t / 0.003)) * Decay(t, 0.22);
                return 0.09f * env * (Sine(f, t) + 0.25f * Sine(2 * f, t) + 0.08f * Sine(3 * f, t));
            });
            // Shakes fall on the off-beats, the odd eighths, four to a bar.
            if (e % 2 == 1) {
                HighPass hp(6000);
                note(start, 0.08, [&](double t) { return 0.03f * hp(noise.Next()) * Decay(t, 0.02); });
            }
        }
    }
    // The start isn't moved as in the other loops, so the file begins on the first beat.
    Normalize(b, 0.6f);
    return b;
}

// Street: a low traffic rumble, a mid-band murmur, two cars passing and a little wind.
Buffer Ambience() {
    // Plain noise has no period, so half a second more than the loop needs is rendered, and
    // CrossfadeLoop uses it to hide the join.
    const int n = 8 * kRate, fade = kRate / 2;
    Noise noise(81);
    LowPass rumbleLp(300), carLp(1500);
    HighPass dcBlock(20);  // brown noise wanders off zero
    BandPass murmur(900, 0.5);
    HighPass wind(3000);
    float brown = 0;
    Buffer src(static_cast<size_t>(n + fade));
    for (size_t i = 0; i < src.size(); ++i) {
        const double t = T(static_cast<int>(i));
        // A running sum of noise gives the low rumble; the factor 0.995 keeps pulling it back so
        // it can't grow without limit.
        brown = 0.995f * brown + 0.05f * noise.Next();
        const float rumble = rumbleLp(brown) * (0.8f + 0.2f * Sine(0.125, t));
        const float mid = 0.15f * murmur(noise.Next()) * (0.7f + 0.3f * Sine(0.3, t));
        float car = 0;
        // Each car is a bell curve in loudness around its passing time, down to about 0.37 at 0.9
        // s on either side.
        for (double tc : {1.5, 5.2}) car += static_cast<float>(std::exp(-std::pow((t - tc) / 0.9, 2)));
        const float cars = 0.5f * car * carLp(noise.Next());
        src[i] = dcBlock(3.0f * rumble) + mid + cars + 0.02f * wind(noise.Next());
    }
    Buffer b = CrossfadeLoop(src, n);
    StartAtZeroCrossing(b);
    Normalize(b, 0.4f);
    return b;
}

}  // namespace

// Built on the first call and kept for the whole run, so the reference stays valid. The table
// holds the generators themselves, and no sound is made until one is called. Its order is the
// order of writing, checking and listing, and the flag is true for sounds that loop.
const std::vector<Sound>& AllSounds() {
    static const std::vector<Sound> sounds = {
        {"motor_hum.wav", true, MotorHum, "traction motor hum (loop; pitch follows speed)"},
        {"horn.wav", true, Horn, "two-tone horn (loop, sounds while held)"},
        {"door_open.wav", false, DoorOpen, "doors opening: air hiss and thud"},
        {"door_close.wav", false, DoorClose, "doors closing: air hiss and heavier thud"},
        {"contactor.wav", false, Contactor, "contactor click"},
        {"compressor.wav", true, Compressor, "air compressor chugging (loop)"},
        {"switch.wav", false, Switch, "wire switch clack (metallic)"},
        {"ui_hover.wav", false, UiHover, "interface: pointer enters a button"},
        {"ui_click.wav", false, UiClick, "interface: button clicked"},
        {"depot_music.wav", true, DepotMusic, "depot music (loop of four bars)"},
        {"ambience.wav", true, Ambience, "street ambience (loop)"},
    };
    return sounds;
}

}  // namespace soundgen
