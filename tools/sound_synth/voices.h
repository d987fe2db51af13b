// SPDX-License-Identifier: MIT
#pragma once

// Sources for the animal and nature sounds: gliding tones, voiced sounds
// shaped by formants, and trains of short damped pulses.

#include "dsp.h"

#include <array>
#include <functional>
#include <vector>

namespace brimbell::synth {

using Curve = std::function<double(double t)>; // t in seconds from the event's start

// A curve through (t, value) points, linear between them, constant outside.
Curve points(std::vector<std::pair<double, double>> pts);

struct Partial {
    double ratio;
    double amp;
};

// A tone whose pitch and level follow curves; partials give it colour.
Mono glide(double dur, const Curve& hz, const Curve& amp,
           const std::vector<Partial>& partials = {{1.0, 1.0}});

struct Formant {
    double hz;
    double bw;
    double gain;
};

// A voiced sound: a harmonic source at f0 weighted by up to three formants,
// with pitch jitter, breath noise and a rough subharmonic for harsh calls.
struct Voice {
    Curve f0;
    Curve amp;
    std::function<std::array<Formant, 3>(double t)> formants;
    double jitter = 0.0;      // relative pitch wobble
    double breath = 0.0;      // noise level relative to the voice
    double subharmonic = 0.0; // 0..1, period doubling
    double tilt = 1.0;        // spectral slope of the source, per harmonic
    double maxHz = 9000.0;
};
Mono voiced(double dur, const Voice& v, Rng& rng);

// Damped resonances struck at the given times (seconds from the start).
struct Resonance {
    double hz;
    double tau;
    double amp;
};
Mono pulses(const std::vector<double>& times, const std::vector<Resonance>& res, double tail, Rng& rng,
            double pitchJitter = 0.0);

// A slow level curve that repeats exactly over the loop: a sum of sines whose
// periods divide the loop length. Values lie in [lo, hi].
Mono periodicSwell(int n, std::vector<int> cycles, double lo, double hi, Rng& rng);

} // namespace brimbell::synth
