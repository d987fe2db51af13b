// SPDX-License-Identifier: MIT
// The three nature textures: insects at night, a brook, a summer hillside.

#include "nature.h"

#include "sounds.h"
#include "voices.h"

#include <algorithm>

namespace brimbell::synth {

void every(double loopSec, double first, double gap, double jitter, double guard, Rng& rng,
           const std::function<void(double)>& f) {
    for (double t = first; t < loopSec - guard; t += gap * rng.range(1.0 - jitter, 1.0 + jitter))
        f(t);
}

Mono cricketChirp(double hz, int count, double pulse, double spacing, Rng& rng) {
    std::vector<double> starts;
    for (int i = 0; i < count; ++i)
        starts.push_back(i * spacing);
    const double dur = (count - 1) * spacing + pulse + 0.01;
    const double drift = rng.range(-0.01, 0.01);
    return glide(
        dur, [hz, drift](double t) { return hz * (1.0 + drift - 0.015 * t); },
        [starts, pulse](double t) {
            for (double s : starts)
                if (t >= s && t < s + pulse) {
                    const double u = (t - s) / pulse;
                    return std::sin(pi * u) * (0.7 + 0.3 * std::sin(pi * u * 6));
                }
            return 0.0;
        },
        {{1.0, 1.0}, {2.0, 0.12}});
}

Mono ambience(int n, Rng& rng, double lowpassHz, double highpassHz) {
    Mono x = noise(n, rng);
    x = lowpassed(x, lowpassHz);
    if (highpassHz > 0)
        x = highpassed(x, highpassHz);
    return x;
}

void addBed(Loop& loop, const Mono& left, const Mono& right, double gain) {
    for (int i = 0; i < loop.size(); ++i) {
        loop.l[static_cast<std::size_t>(i)] += static_cast<float>(left[static_cast<std::size_t>(i)] * gain);
        loop.r[static_cast<std::size_t>(i)] += static_cast<float>(right[static_cast<std::size_t>(i)] * gain);
    }
}

// Crickets: trains of short pure pulses near 4 to 6 kHz, each insect with its
// own pitch, pulse count and rhythm, over a faint night air.
Loop renderAutumnInsects() {
    Loop loop(24.0);
    Rng rng(0x494E53454354ULL);
    struct Cricket {
        double hz, gap, pan, gain;
        int pulses;
        double pulse, spacing;
    };
    const Cricket crickets[] = {
        {4650, 0.62, -0.35, 1.0, 4, 0.016, 0.031},
        {5280, 0.47, 0.45, 0.65, 3, 0.014, 0.027},
        {3950, 0.91, 0.1, 0.45, 5, 0.018, 0.034},
        {6100, 1.35, -0.7, 0.35, 6, 0.012, 0.022},
    };
    for (const Cricket& c : crickets) {
        const double first = rng.range(0.0, c.gap);
        every(loop.seconds(), first, c.gap, 0.06, c.gap * 0.6, rng, [&](double t) {
            loop.add(cricketChirp(c.hz, c.pulses, c.pulse, c.spacing, rng), t, c.gain * rng.range(0.85, 1.0),
                     c.pan);
        });
    }
    // A tree cricket's steady trill, swelling and fading across the loop.
    {
        const int n = loop.size();
        Mono swell = periodicSwell(n, {3, 5}, 0.0, 1.0, rng);
        Mono trill(n);
        SineOsc carrier(2950.0);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double pulse = std::pow(std::max(0.0, std::sin(twoPi * 48.0 * t)), 3.0);
            trill[static_cast<std::size_t>(i)] =
                static_cast<float>(carrier.next() * pulse * swell[static_cast<std::size_t>(i)] * 0.22);
        }
        loop.add(trill, 0.0, 1.0, 0.55);
    }
    // Now and then a katydid's buzzy rasp high up.
    every(loop.seconds(), 1.7, 4.3, 0.2, 1.0, rng, [&](double t) {
        const int n = samples(0.5);
        Mono rasp = bandpassed(noise(n, rng), 7600, 3.0);
        for (int i = 0; i < n; ++i) {
            const double u = static_cast<double>(i) / n;
            const double am = 0.5 + 0.5 * std::sin(twoPi * 95.0 * i / sampleRate);
            rasp[static_cast<std::size_t>(i)] *= static_cast<float>(std::sin(pi * u) * am * 0.9);
        }
        loop.add(rasp, t, 1.0, rng.range(-0.6, 0.6));
    });
    addBed(loop, ambience(loop.size(), rng, 700, 60), ambience(loop.size(), rng, 700, 60), 0.05);
    reverb(loop, 0.6, 0.5, 0.25);
    return loop;
}

Mono bubble(double f0, double dur, Rng& rng) {
    // A bubble rings at its resonance and rises in pitch as it reaches the
    // surface; bigger bubbles are lower and last longer.
    const double rise = rng.range(0.6, 1.6);
    return glide(
        dur, [f0, rise, dur](double t) { return f0 * (1.0 + rise * t / dur); },
        [dur](double t) {
            const double a = std::min(1.0, t / 0.0015);
            return a * std::exp(-t / (dur * 0.35));
        });
}

// Brook: a dark, fluttering body of water noise, a faint sparkle above it,
// and bubbles rising out of it all the time.
Loop renderBrook() {
    Loop loop(26.0);
    Rng rng(0x42524F4F4BULL);
    const int n = loop.size();
    for (int ch = 0; ch < 2; ++ch) {
        Mono body = highpassed(lowpassed(noise(n, rng), 1400), 180);
        Mono sparkle = bandpassed(noise(n, rng), 3800, 1.4);
        // Flutter: the level changes a few times a second, smoothed noise.
        Mono flutter = lowpassed(noise(n, rng), 5.0);
        Mono quick = lowpassed(noise(n, rng), 18.0);
        Mono slow = periodicSwell(n, {2, 3, 7}, 0.65, 1.0, rng);
        Mono rumble = lowpassed(noise(n, rng), 120);
        Mono& dst = ch == 0 ? loop.l : loop.r;
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            const double f = std::clamp(1.0 + 18.0 * flutter[k], 0.25, 1.9);
            const double q = std::clamp(0.5 + 25.0 * quick[k], 0.0, 1.5);
            dst[k] +=
                static_cast<float>(slow[k] * (0.4 * body[k] * f + 0.07 * sparkle[k] * q) + 0.6 * rumble[k]);
        }
    }
    // Bubbles: many small and high, fewer large and low.
    every(loop.seconds(), 0.0, 0.045, 0.9, 0.1, rng, [&](double t) {
        const double small = rng.uni();
        const double f0 = 380.0 * std::pow(5.0, small);
        const double dur = 0.07 - 0.045 * small;
        loop.add(bubble(f0, dur, rng), t, rng.range(0.12, 0.35) * (1.2 - 0.6 * small), rng.range(-0.8, 0.8));
    });
    reverb(loop, 0.4, 0.6, 0.15);
    return loop;
}

// Summer hill: wind in the grass with gusts, cicadas swelling in and out,
// and distant birds whistling.
Loop renderSummerHill() {
    Loop loop(30.0);
    Rng rng(0x48494C4CULL);
    const int n = loop.size();
    Mono gust = periodicSwell(n, {2, 3, 5}, 0.25, 1.0, rng);
    for (int ch = 0; ch < 2; ++ch) {
        Mono base = lowpassed(noise(n, rng), 380);
        Mono grass = noise(n, rng);
        Biquad sweep1, sweep2;
        std::size_t idx = 0;
        // The whistle of the grass rises with the gusts.
        grass = periodic(grass, [&](float v) {
            const double g = gust[idx];
            if (idx % 64 == 0) {
                sweep1.bandpass(600.0 + 900.0 * g, 1.2);
                sweep2.bandpass(600.0 + 900.0 * g, 1.2);
            }
            idx = (idx + 1) % static_cast<std::size_t>(n);
            return sweep2.process(sweep1.process(v));
        });
        Mono& dst = ch == 0 ? loop.l : loop.r;
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            const double g = gust[k];
            dst[k] += static_cast<float>(g * g * (0.9 * base[k] + 0.25 * grass[k]));
        }
    }
    // Cicadas: a pulsed noise band that swells up over seconds and falls off.
    auto cicada = [&](double start, double dur, double centre, double pan, double gain) {
        const int m = samples(dur);
        Mono band = bandpassed(noise(m, rng), centre, 3.0, 3);
        const double rate = rng.range(160, 210);
        for (int i = 0; i < m; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            const double u = t / dur;
            const double env = std::pow(std::sin(pi * std::pow(u, 0.7)), 1.5);
            const double pulse = std::pow(0.5 + 0.5 * std::sin(twoPi * rate * t), 4.0);
            band[static_cast<std::size_t>(i)] *= static_cast<float>(env * (0.25 + pulse) * gain);
        }
        loop.add(band, start, 1.0, pan);
    };
    cicada(1.0, 11.0, 5600, -0.4, 1.1);
    cicada(9.5, 13.0, 6400, 0.5, 0.8);
    cicada(20.0, 9.0, 5000, 0.0, 0.9);
    // Distant birds: two-note whistles with a little vibrato.
    every(loop.seconds(), 2.3, 4.1, 0.35, 1.5, rng, [&](double t) {
        const double f = rng.range(2400, 3400);
        const double step = rng.chance(0.5) ? 1.25 : 0.82;
        auto note = [&](double hz, double dur) {
            return glide(
                dur, [hz](double x) { return hz * (1.0 + 0.02 * std::sin(twoPi * 28.0 * x)); },
                [dur](double x) { return std::sin(pi * x / dur); }, {{1.0, 1.0}, {2.0, 0.05}});
        };
        const double pan = rng.range(-0.8, 0.8);
        loop.add(note(f, 0.16), t, 0.12, pan);
        loop.add(note(f * step, 0.22), t + 0.2, 0.1, pan);
    });
    reverb(loop, 0.7, 0.4, 0.3);
    return loop;
}

} // namespace brimbell::synth
