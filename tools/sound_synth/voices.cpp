// SPDX-License-Identifier: MIT
#include "voices.h"

#include <algorithm>

namespace brimbell::synth {

// Builds short sound events sample by sample into Mono buffers. Curves give pitch and level over
// time, and `glide` and `voiced` evaluate them while accumulating a phase, so a moving pitch never
// makes the waveform jump. `pulses` instead sums decaying sines struck at given times, and
// `periodicSwell` makes a level curve that meets itself at the loop's end. Randomness comes from
// the caller's Rng, so the order of draws is part of the result.
Curve points(std::vector<std::pair<double, double>> pts) {
    return [pts = std::move(pts)](double t) {
        if (pts.empty())
            return 0.0;
        if (t <= pts.front().first)
            return pts.front().second;
        // The points must be in ascending time, because the first segment whose end is not before
        // t is used. Two points at the same time make a step: with (1, 0) and (1, 5), t = 1 gives
        // 0 and anything later starts from 5.
        for (std::size_t i = 1; i < pts.size(); ++i)
            if (t <= pts[i].first) {
                const auto& [t0, v0] = pts[i - 1];
                const auto& [t1, v1] = pts[i];
                const double u = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0;
                return v0 + (v1 - v0) * u;
            }
        return pts.back().second;
    };
}

Mono glide(double dur, const Curve& hz, const Curve& amp, const std::vector<Partial>& partials) {
    const int n = samples(dur);
    Mono out(n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double f = hz(t);
        double s = 0.0;
        // Partials above 0.45 of the sample rate are left out sample by sample, since near half
        // the rate they would fold back as false tones. A rising glide can therefore lose its
        // upper partials on the way.
        for (const Partial& p : partials)
            if (f * p.ratio < sampleRate * 0.45)
                s += p.amp * std::sin(phase * p.ratio);
        out[i] = static_cast<float>(s * amp(t));
        phase += twoPi * f / sampleRate; // events are short: no wrap needed
    }
    return out;
}

// Adds harmonics of f0, each weighted by its distance from the formants. Weights and filters are
// refreshed once per 32-sample block, while pitch and level follow their curves at every sample.
Mono voiced(double dur, const Voice& v, Rng& rng) {
    const int n = samples(dur);
    Mono out(n, 0.0f);
    constexpr int block = 32;
    constexpr int maxHarm = 160;
    std::array<double, maxHarm + 1> weight{};
    int harmonics = 0;
    double phase = 0.0;
    double wobble = 0.0;
    double wobbleTarget = 0.0;
    Biquad b1, b2, top1, top2;
    top1.lowpass(std::min(v.maxHz, sampleRate * 0.4));
    top2 = top1;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        if (i % block == 0) {
            // A new random target every block, smoothed: irregular, not noisy.
            wobbleTarget = rng.gauss() * v.jitter;
            const double f0 = v.f0(t);
            const auto fm = v.formants(t);
            // For example, f0 = 300 with maxHz = 9000 gives 30 harmonics. The floor of 20 Hz
            // avoids dividing by zero, and the upper clamp keeps k inside `weight`.
            harmonics = std::clamp(static_cast<int>(v.maxHz / std::max(f0, 20.0)), 1, maxHarm);
            for (int k = 1; k <= harmonics; ++k) {
                const double f = k * f0;
                double g = 0.015;
                for (const Formant& fo : fm) {
                    // A harmonic half a bandwidth from the centre has x = 1 and gets half the
                    // formant's gain. The small starting value of g keeps harmonics far from every
                    // formant from vanishing.
                    const double x = (f - fo.hz) / (fo.bw * 0.5);
                    g += fo.gain / (1.0 + x * x);
                }
                weight[static_cast<std::size_t>(k)] = g * std::pow(k, -v.tilt);
            }
            b1.bandpass(fm[0].hz, fm[0].hz / fm[0].bw);
            b2.bandpass(fm[1].hz, fm[1].hz / fm[1].bw);
        }
        wobble += (wobbleTarget - wobble) * 0.02;
        const double f0 = v.f0(t) * (1.0 + wobble);
        // Harmonics by the sine recurrence sin(k x) = 2 cos x sin((k-1) x) - sin((k-2) x).
        const double c = std::cos(phase);
        double sPrev = 0.0;
        double sCur = std::sin(phase);
        double s = 0.0;
        for (int k = 1; k <= harmonics; ++k) {
            // The weights were sized from the block's unjittered f0, so the wobbling pitch is
            // checked again here against the aliasing limit.
            if (k * f0 > sampleRate * 0.45)
                break;
            s += weight[static_cast<std::size_t>(k)] * sCur;
            const double sNext = 2.0 * c * sCur - sPrev;
            sPrev = sCur;
            sCur = sNext;
        }
        // Half the phase swings once per two periods of f0, so neighbouring periods differ in
        // strength.
        if (v.subharmonic > 0.0)
            s *= 1.0 + v.subharmonic * std::sin(phase * 0.5);
        double noiseV = 0.0;
        if (v.breath > 0.0) {
            const float w = static_cast<float>(rng.range(-1, 1));
            noiseV = v.breath * 0.6 * top2.process(top1.process(b1.process(w) + b2.process(w)));
        }
        out[i] = static_cast<float>((s + noiseV) * v.amp(t));
        phase += twoPi * f0 / sampleRate;
        // Keep the half-rate subharmonic continuous: wrap at 4 pi.
        if (phase > 4.0 * pi)
            phase -= 4.0 * pi;
    }
    return out;
}

// The buffer ends `tail` seconds after the latest strike, and `times` need not be sorted.
// Overlapping strikes add up.
Mono pulses(const std::vector<double>& times, const std::vector<Resonance>& res, double tail, Rng& rng,
            double pitchJitter) {
    double last = 0.0;
    for (double t : times)
        last = std::max(last, t);
    const int n = samples(last + tail);
    Mono out(n, 0.0f);
    for (double t0 : times) {
        const int start = samples(t0);
        // One shift per strike is shared by all its resonances, which keeps their frequency ratios
        // intact.
        const double shift = 1.0 + rng.gauss() * pitchJitter;
        for (const Resonance& r : res) {
            // After 7 tau the decay is down to about 0.0009, so cutting there is inaudible. The
            // second bound keeps the write inside the buffer.
            const int len = std::min(samples(r.tau * 7.0), n - start);
            SineOsc o(r.hz * shift, rng.range(0, 0.3));
            for (int i = 0; i < len; ++i) {
                const double t = static_cast<double>(i) / sampleRate;
                // A 0.8 ms ramp from zero avoids a click at the strike.
                const double attack = std::min(1.0, t / 0.0008);
                out[static_cast<std::size_t>(start + i)] +=
                    static_cast<float>(r.amp * attack * std::exp(-t / r.tau) * o.next());
            }
        }
    }
    return out;
}

Mono periodicSwell(int n, std::vector<int> cycles, double lo, double hi, Rng& rng) {
    Mono out(n, 0.0f);
    double norm = 0.0;
    std::vector<double> phases, amps;
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        phases.push_back(rng.range(0, twoPi));
        amps.push_back(1.0 / (1.0 + i));
        norm += amps.back();
    }
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < cycles.size(); ++k)
            s += amps[k] * std::sin(twoPi * cycles[k] * i / n + phases[k]);
        // |s| cannot exceed norm, so u stays within 0..1 and the result between lo and hi. Whole
        // cycle counts make i = n equal i = 0.
        const double u = 0.5 + 0.5 * s / norm;
        out[static_cast<std::size_t>(i)] = static_cast<float>(lo + (hi - lo) * u);
    }
    return out;
}

} // namespace brimbell::synth
