// SPDX-License-Identifier: MIT
#pragma once

// Small DSP kit of the sound synthesiser. Every sound is a loop: a stereo
// buffer of fixed length whose last sample runs straight into its first.
// Events are added modulo the length, and filters run over the loop several
// times so that their state at the end equals their state at the start.

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brimbell::synth {

constexpr int sampleRate = 44100;
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

using Mono = std::vector<float>;

// splitmix64: tiny, fast and the same on every platform, so renders are
// reproducible from their seeds.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uni(); // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uni(); }
    double gauss(); // standard normal
    int pick(int n) { return static_cast<int>(uni() * n); }
    bool chance(double p) { return uni() < p; }

private:
    std::uint64_t state_;
};

inline int samples(double seconds) {
    return static_cast<int>(std::lround(seconds * sampleRate));
}
inline double midiHz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}
inline double dbGain(double db) {
    return std::pow(10.0, db / 20.0);
}

class Loop {
public:
    explicit Loop(double seconds);
    int size() const { return static_cast<int>(l.size()); }
    double seconds() const { return static_cast<double>(size()) / sampleRate; }
    // Adds a mono event at startSec (wrapping), pan -1 (left) .. 1 (right).
    void add(const Mono& s, double startSec, double gain = 1.0, double pan = 0.0);
    void addStereo(const Mono& sl, const Mono& sr, double startSec, double gain = 1.0);
    void mix(const Loop& other, double gain = 1.0);
    void scale(double gain);
    double rms() const;
    double peak() const;

    Mono l;
    Mono r;
};

// A stateful per-sample process run over a periodic signal: `passes` warm-up
// rounds bring its state into the loop's steady state, the last round is kept.
Mono periodic(const Mono& x, const std::function<float(float)>& f, int passes = 3);
void periodicStereo(Loop& loop, const std::function<void(float&, float&)>& f, int passes = 3);

// RBJ biquad; coefficients may be changed between samples.
class Biquad {
public:
    void lowpass(double hz, double q = 0.7071);
    void highpass(double hz, double q = 0.7071);
    void bandpass(double hz, double q); // 0 dB at the centre
    void peak(double hz, double q, double db);
    float process(float x);

private:
    void set(double b0, double b1, double b2, double a0, double a1, double a2);
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

// Periodic white noise of the loop's length (uniform, -1..1).
Mono noise(int n, Rng& rng);

// Filters a periodic signal with `stages` identical biquads in a row; two
// stages keep broadband noise out of the far bands.
Mono lowpassed(const Mono& x, double hz, double q = 0.7071, int stages = 2);
Mono highpassed(const Mono& x, double hz, double q = 0.7071, int stages = 2);
Mono bandpassed(const Mono& x, double hz, double q, int stages = 2);

// Freeverb-style stereo reverb, applied in place as a wet mix.
void reverb(Loop& loop, double room, double damp, double wet, double width = 1.0);

// Look-ahead peak limiter, circular over the loop.
void limit(Loop& loop, double ceiling);

// Levels a loop to a target loudness under a peak ceiling (dBFS). The
// loudness is the mean of the plain RMS (dBFS) and the gated K-weighted
// loudness (LUFS): RMS alone calls a sparse, bright bird song quieter than it
// sounds, the gated measure alone calls a dense low tune quieter; between
// them both measures stay close across very different sounds.
struct LevelReport {
    double rmsDb;
    double lufs;
    double peakDb;
    double gainDb;
};
LevelReport normalise(Loop& loop, double targetDb, double ceilingDb);

// Programme loudness in LUFS (K-weighted, gated, as broadcast meters do);
// a check beside the RMS the levelling uses.
double loudnessLufs(const Loop& loop);

// Short raised-cosine fades at both ends: a player that restarts the file
// with a gap then hears no step at the seam.
void fadeEnds(Loop& loop, double seconds);

bool writeWav(const Loop& loop, const std::string& path, std::uint64_t ditherSeed);

// A fixed-frequency sine by recurrence: much cheaper than std::sin per sample.
class SineOsc {
public:
    SineOsc(double hz, double phase = 0.0);
    double next();

private:
    double k_, s1_, s2_;
};

} // namespace brimbell::synth
