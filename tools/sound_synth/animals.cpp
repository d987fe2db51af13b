// SPDX-License-Identifier: MIT
// The animal sounds: calls built from gliding tones, formant-shaped voices
// and pulse trains, each over a faint background of its place.

#include "nature.h"
#include "sounds.h"
#include "voices.h"

#include <algorithm>

namespace brimbell::synth {

namespace {

// Renders nine animal recordings, each by its own function that fills a Loop of fixed length from
// a generator with a fixed seed. Calls are synthesised as short mono pieces from gliding tones,
// formant voices or pulse trains, shaped by an envelope, and mixed in at a time, gain and pan. A
// quiet stereo background is laid in as well, and reverb comes last so that it covers the whole
// mix. Within a recording all random draws share one generator, so adding, removing or reordering
// a draw changes the ones after it.
std::array<Formant, 3> lerpFormants(const std::array<Formant, 3>& a, const std::array<Formant, 3>& b,
                                    double u) {
    std::array<Formant, 3> out{};
    // Callers pass plain ratios such as t / dur, which may step slightly past the ends; clamping
    // holds the end shape instead of extrapolating. Halfway from 450 Hz to 1150 Hz gives 800 Hz.
    u = std::clamp(u, 0.0, 1.0);
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = {a[i].hz + (b[i].hz - a[i].hz) * u, a[i].bw + (b[i].bw - a[i].bw) * u,
                  a[i].gain + (b[i].gain - a[i].gain) * u};
    return out;
}

// Attack, hold and release as one smooth curve over dur.
Curve swellCurve(double dur, double attack, double release) {
    // Captured by value, because the curve is used after this function has returned.
    return [=](double t) {
        if (t < 0 || t > dur)
            return 0.0;
        double a = std::min(1.0, t / attack);
        const double r = std::min(1.0, (dur - t) / release);
        // The lower of the two ramps wins. If dur is shorter than attack plus release, they cross
        // below 1 and the sound never reaches full level.
        a = std::min(a, r);
        // Smoothstep flattens the slope at both ends, so the envelope has no corners there: a ramp
        // value of 0.5 stays 0.5, while 0.1 becomes 0.028.
        return a * a * (3 - 2 * a);
    };
}

void stereoBed(Loop& loop, Rng& rng, double lowpassHz, double highpassHz, double gain) {
    // Each side gets its own ambience run, which makes the background wide instead of a mono sound
    // in the middle.
    addBed(loop, ambience(loop.size(), rng, lowpassHz, highpassHz),
           ambience(loop.size(), rng, lowpassHz, highpassHz), gain);
}

} // namespace

// Cat: meows whose pitch rises and falls while the mouth opens from "m"
// to "ia" and closes to "ow"; a purr underneath.
Loop renderCat() {
    Loop loop(22.0);
    Rng rng(0x434154ULL);
    // Each entry is a centre frequency, a bandwidth and a gain. These three mouth shapes are the
    // stations that the meow moves through.
    const std::array<Formant, 3> closed = {{{450, 250, 0.5}, {1300, 400, 0.3}, {3200, 600, 0.1}}};
    const std::array<Formant, 3> open = {{{1150, 300, 1.0}, {2100, 350, 0.7}, {3600, 500, 0.3}}};
    const std::array<Formant, 3> round = {{{800, 250, 0.8}, {1250, 300, 0.5}, {3000, 600, 0.15}}};
    every(loop.seconds(), 0.4, 2.2, 0.3, 1.5, rng, [&](double t) {
        const double dur = rng.range(0.6, 1.15);
        const double base = rng.range(430, 560);
        const double top = base * rng.range(1.3, 1.6);
        Voice v;
        // With a base of 500 and a top of 750, a one-second meow climbs to 750 Hz at 0.35 s and
        // ends at 400 Hz.
        v.f0 = points({{0, base}, {dur * 0.35, top}, {dur, base * 0.8}});
        v.amp = swellCurve(dur, 0.08, 0.25);
        v.formants = [=](double x) {
            const double u = x / dur;
            // The mouth is fully open at 35 percent of the call, the same moment the pitch peaks.
            // Keep the two fractions equal, or the vowel and the melody drift apart.
            return u < 0.35 ? lerpFormants(closed, open, u / 0.35)
                            : lerpFormants(open, round, (u - 0.35) / 0.65);
        };
        v.jitter = 0.01;
        v.breath = 0.15;
        v.tilt = 0.6;
        v.maxHz = 7000;
        loop.add(voiced(dur, v, rng), t, 0.5, rng.range(-0.3, 0.3));
    });
    // Purr: a low buzz of about 26 pulses a second, breathing in and out.
    {
        const int n = loop.size();
        Mono purr = lowpassed(noise(n, rng), 420);
        const double breath = 2.2; // seconds per breath; the loop holds 10
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            // Cubing narrows the pulses: the halfway level of 0.5 falls to 0.125, leaving short
            // thumps with quiet between them. At 26 Hz the 22 seconds hold exactly 572 pulses, so
            // the purr's rhythm meets itself where the loop restarts; a new length or rate should
            // keep that count whole.
            const double pulse = std::pow(0.5 + 0.5 * std::sin(twoPi * 26.0 * t), 3.0);
            // The breathing level moves between 0.1 and 1.0, so the purr thins out but never
            // stops.
            const double b = 0.55 + 0.45 * std::sin(twoPi * t / breath);
            purr[static_cast<std::size_t>(i)] *= static_cast<float>(pulse * b * 1.8);
        }
        loop.add(purr, 0.0, 1.0, 0.0);
    }
    stereoBed(loop, rng, 900, 80, 0.02);
    reverb(loop, 0.35, 0.5, 0.12);
    return loop;
}

// Chicks: bursts of bright falling peeps from several chicks at once.
Loop renderChicks() {
    Loop loop(20.0);
    Rng rng(0x434849434B53ULL);
    for (int chick = 0; chick < 5; ++chick) {
        // Pitch and position are drawn once per chick, outside the callback, so each bird stays
        // recognisable and in its place across all its bursts.
        const double base = rng.range(3100, 4300);
        const double pan = rng.range(-0.7, 0.7);
        every(loop.seconds(), rng.range(0, 1.0), 1.0, 0.5, 0.8, rng, [&](double t) {
            // pick(n) yields 0 to n - 1, so a burst has one to four peeps.
            const int count = 1 + rng.pick(4);
            for (int i = 0; i < count; ++i) {
                const double dur = rng.range(0.08, 0.15);
                const double hi = base * rng.range(1.0, 1.12);
                const double lo = hi * rng.range(0.72, 0.85);
                const bool rising = rng.chance(0.2);
                Mono peep = glide(dur,
                                  [=](double x) {
                                      const double u = x / dur;
                                      // A rising peep follows a quarter sine and levels off at the
                                      // top. A falling one drops slowly at first: from 4000 to
                                      // 3200 Hz it is still at 3800 Hz halfway.
                                      return rising ? lo + (hi - lo) * std::sin(pi * u * 0.5)
                                                    : hi - (hi - lo) * u * u;
                                  },
                                  swellCurve(dur, 0.012, 0.03), {{1.0, 1.0}, {2.0, 0.12}, {3.0, 0.03}});
                // The spacing is redrawn for each peep and multiplied by its index, so the fourth
                // starts between 0.48 and 0.72 s after the first and the gaps are uneven.
                loop.add(peep, t + i * rng.range(0.16, 0.24), rng.range(0.18, 0.3), pan);
            }
        });
    }
    stereoBed(loop, rng, 1200, 100, 0.03);
    reverb(loop, 0.3, 0.5, 0.12);
    return loop;
}

// Cow: long low moos with a nasal start opening to "oo-aa", over a field.
Loop renderCow() {
    Loop loop(28.0);
    Rng rng(0x434F57ULL);
    const std::array<Formant, 3> nasal = {{{260, 120, 0.9}, {850, 300, 0.15}, {2300, 500, 0.05}}};
    const std::array<Formant, 3> oo = {{{420, 160, 1.0}, {900, 220, 0.45}, {2400, 400, 0.1}}};
    const std::array<Formant, 3> aa = {{{650, 180, 1.0}, {1150, 250, 0.55}, {2500, 400, 0.12}}};
    struct Moo {
        double at, dur, f0, gain, pan;
    };
    // Pitch, gain and pan mark two animals: a nearer one at 118 to 128 Hz on the left and a lower,
    // softer one at 96 to 100 Hz on the right. The times are set by hand so that no moo overlaps
    // the next; the last ends at 24.7 s, inside the 28 s loop.
    const Moo moos[] = {{0.6, 2.2, 118, 0.55, -0.2},
                        {5.9, 1.7, 128, 0.5, -0.2},
                        {11.3, 2.5, 96, 0.42, 0.45},
                        {16.8, 2.0, 122, 0.55, -0.2},
                        {22.4, 2.3, 100, 0.42, 0.45}};
    for (const Moo& m : moos) {
        Voice v;
        const double d = m.dur;
        // A moo with f0 118 starts near 100 Hz, peaks near 132, settles back to 118 and sinks to
        // about 92.
        v.f0 = points({{0, m.f0 * 0.85}, {d * 0.3, m.f0 * 1.12}, {d * 0.75, m.f0}, {d, m.f0 * 0.78}});
        v.amp = swellCurve(d, 0.25, 0.45);
        v.formants = [=](double x) {
            const double u = x / d;
            // The first quarter opens from nasal to "oo". The half sine then reaches "aa" at 62.5
            // percent of the call and returns to "oo" at its end, so the mouth closes again
            // without a second branch.
            return u < 0.25 ? lerpFormants(nasal, oo, u / 0.25)
                            : lerpFormants(oo, aa, std::sin(pi * (u - 0.25) / 0.75));
        };
        v.jitter = 0.012;
        v.breath = 0.08;
        v.tilt = 0.9;
        v.maxHz = 4500;
        loop.add(voiced(d, v, rng), m.at, m.gain, m.pan);
    }
    // Field: wind in the grass and now and then a distant lark.
    stereoBed(loop, rng, 600, 60, 0.1);
    every(loop.seconds(), 3.1, 5.5, 0.3, 2.0, rng, [&](double t) {
        for (int i = 0; i < 4; ++i) {
            const double f = rng.range(3000, 4200);
            // Over its 0.07 s each note climbs by 21 percent, for example from 3000 to 3630 Hz.
            // Starts 0.11 s apart leave a short silence between notes.
            loop.add(glide(
                         0.07, [f](double x) { return f * (1 + 3 * x); }, swellCurve(0.07, 0.01, 0.03)),
                     t + i * 0.11, 0.03, 0.7);
        }
    });
    reverb(loop, 0.5, 0.5, 0.2);
    return loop;
}

// Dog: short barks in twos and threes, a second dog answering far away.
Loop renderDog() {
    Loop loop(22.0);
    Rng rng(0x444F47ULL);
    // Shared by the near and the far dog. It takes rng by reference, so every bark continues the
    // same random sequence.
    auto bark = [&](double f0, double dur) {
        Voice v;
        v.f0 = points({{0, f0 * 1.1}, {dur * 0.25, f0}, {dur, f0 * 0.62}});
        v.amp = [dur](double t) {
            if (t < 0 || t > dur)
                return 0.0;
            // The 8 ms attack gives the bark its hard edge. The decay scales with dur, so a 0.2 s
            // bark fades with a time constant of 0.09 s and a longer one fades more slowly.
            const double a = std::min(1.0, t / 0.008);
            return a * std::exp(-t / (dur * 0.45));
        };
        const std::array<Formant, 3> f = {{{850, 250, 1.0}, {1550, 350, 0.6}, {2800, 600, 0.25}}};
        const std::array<Formant, 3> g = {{{600, 250, 1.0}, {1200, 350, 0.4}, {2600, 600, 0.2}}};
        v.formants = [=](double t) { return lerpFormants(f, g, t / dur); };
        v.jitter = 0.03;
        v.breath = 0.5;
        v.subharmonic = 0.25;
        v.tilt = 0.5;
        v.maxHz = 7000;
        return voiced(dur, v, rng);
    };
    every(loop.seconds(), 0.3, 2.0, 0.35, 1.3, rng, [&](double t) {
        // Two or three barks. They share one pitch, varied by up to 5 percent each, so they sound
        // like one dog.
        const int count = 2 + rng.pick(2);
        const double f0 = rng.range(420, 520);
        for (int i = 0; i < count; ++i)
            loop.add(bark(f0 * rng.range(0.95, 1.05), rng.range(0.14, 0.22)), t + i * rng.range(0.28, 0.36),
                     0.6, -0.15);
    });
    // The far dog: lower, softer, off to the side.
    every(loop.seconds(), 1.7, 5.1, 0.3, 1.5, rng, [&](double t) {
        // The 2200 Hz low-pass dulls the bark's top formant, which lies between 2600 and 2800 Hz;
        // together with the lower gain this is what makes the dog sound distant.
        for (int i = 0; i < 2; ++i)
            loop.add(lowpassed(bark(330, 0.2), 2200), t + i * 0.42, 0.22, 0.75);
    });
    stereoBed(loop, rng, 800, 60, 0.04);
    reverb(loop, 0.6, 0.4, 0.25);
    return loop;
}

// Frogs: croaks as trains of short damped pulses, several frogs answering
// each other in a pond at night.
Loop renderFrog() {
    Loop loop(24.0);
    Rng rng(0x46524F47ULL);
    struct Frog {
        double f1, f2, rate, gap, pan, gain;
    };
    // rate is pulses per second within a croak and gap sets how often the frog calls. Different
    // values for each frog keep the four from falling into step.
    const Frog frogs[] = {{520, 1250, 70, 1.4, -0.35, 0.55},
                          {640, 1500, 85, 1.1, 0.4, 0.45},
                          {430, 1050, 55, 2.1, 0.05, 0.5},
                          {760, 1800, 95, 1.7, -0.7, 0.3}};
    for (const Frog& f : frogs) {
        every(loop.seconds(), rng.range(0, f.gap), f.gap, 0.3, 1.0, rng, [&](double t) {
            // "rib-bit": two croaks, the second shorter and higher.
            for (int part = 0; part < 2; ++part) {
                // Seven to eleven pulses for the first croak, four to six for the second.
                const int count = part == 0 ? 7 + rng.pick(5) : 4 + rng.pick(3);
                std::vector<double> times;
                double x = 0.0;
                for (int i = 0; i < count; ++i) {
                    times.push_back(x);
                    // At a rate of 70 the pulses lie about 14.3 ms apart. The 8 percent variation
                    // keeps the train from sounding like a steady tone.
                    x += (1.0 / f.rate) * rng.range(0.92, 1.08);
                }
                const double up = part == 0 ? 1.0 : 1.15;
                // Only the two upper resonances rise with the second croak, 520 to 598 Hz for the
                // first frog. The third stays at half of f1, here 260 Hz, so both croaks keep the
                // same body.
                Mono croak = pulses(
                    times, {{f.f1 * up, 0.006, 1.0}, {f.f2 * up, 0.003, 0.5}, {f.f1 * 0.5, 0.004, 0.4}}, 0.05,
                    rng, 0.03);
                // The call swells and dies within each croak.
                const double len = static_cast<double>(croak.size());
                // The level goes from 0.4 up to 1 and back to about 0.4, so single pulses stay
                // audible at both ends. An empty croak skips the loop, and with it the division by
                // len.
                for (std::size_t i = 0; i < croak.size(); ++i)
                    croak[i] *= static_cast<float>(0.4 + 0.6 * std::sin(pi * std::min(1.0, i / len)));
                loop.add(croak, t + part * 0.22, f.gain, f.pan);
            }
        });
    }
    // Still water and night air, low and soft.
    stereoBed(loop, rng, 450, 50, 0.05);
    reverb(loop, 0.55, 0.6, 0.2);
    return loop;
}

// Great egret: harsh, rough, low squawks ("kraak") over a wetland.
Loop renderHeron() {
    Loop loop(24.0);
    Rng rng(0x4845524F4EULL);
    // Pitch and length are parameters so that the answering squawk can be a shorter, lower version
    // of the first.
    auto squawk = [&](double dur, double f0) {
        Voice v;
        v.f0 = points({{0, f0 * 0.9}, {dur * 0.2, f0 * 1.08}, {dur, f0 * 0.75}});
        v.amp = swellCurve(dur, 0.03, 0.12);
        const std::array<Formant, 3> a = {{{1100, 350, 1.0}, {2050, 450, 0.7}, {3300, 700, 0.35}}};
        const std::array<Formant, 3> b = {{{900, 350, 1.0}, {1800, 450, 0.6}, {3100, 700, 0.3}}};
        v.formants = [=](double t) { return lerpFormants(a, b, t / dur); };
        v.jitter = 0.06;
        v.breath = 0.9;
        v.subharmonic = 0.8;
        v.tilt = 0.3;
        v.maxHz = 8000;
        return voiced(dur, v, rng);
    };
    every(loop.seconds(), 0.5, 2.7, 0.35, 1.8, rng, [&](double t) {
        // Drawn once per call, so that a second squawk comes from the same bird.
        const double f0 = rng.range(260, 330);
        const double pan = rng.range(-0.4, 0.4);
        loop.add(squawk(rng.range(0.4, 0.7), f0), t, 0.1, pan);
        // The first squawk lasts at most 0.7 s, so one starting at 0.85 s never overlaps it. Its
        // pitch is 8 percent lower: 300 Hz becomes 276.
        if (rng.chance(0.5))
            loop.add(squawk(rng.range(0.25, 0.4), f0 * 0.92), t + 0.85, 0.08, pan);
    });
    // Wetland: lapping water in a low band and a light wind.
    {
        const int n = loop.size();
        // Each channel has its own noise and its own swell, so the water moves between the sides.
        // It covers the whole loop and is therefore summed straight into the channel's samples
        // instead of being placed with add.
        for (int ch = 0; ch < 2; ++ch) {
            Mono lap = bandpassed(noise(n, rng), 380, 1.5);
            Mono swell = periodicSwell(n, {9, 13, 17}, 0.1, 1.0, rng);
            Mono& dst = ch == 0 ? loop.l : loop.r;
            for (int i = 0; i < n; ++i)
                dst[static_cast<std::size_t>(i)] += static_cast<float>(
                    lap[static_cast<std::size_t>(i)] * swell[static_cast<std::size_t>(i)] * 0.3);
        }
    }
    stereoBed(loop, rng, 500, 40, 0.04);
    reverb(loop, 0.7, 0.5, 0.3);
    return loop;
}

// Little grebe: fast whinnying trills of short whistles, falling in pitch
// and quickening, over rippling water.
Loop renderLittleGrebe() {
    Loop loop(24.0);
    Rng rng(0x4752454245ULL);
    // Adds its notes directly to the loop, starting at t; dur limits when the last note may start,
    // not when its sound ends.
    auto trill = [&](double t, double dur, double startHz, double pan, double gain) {
        double x = 0.0;
        while (x < dur) {
            const double u = x / dur;
            // Most of the fall comes early: a start at 2800 Hz is at 2576 halfway and 2520 at the
            // end, before the 2 percent variation.
            const double hz = startHz * (1.0 - 0.22 * u + 0.12 * u * u) * rng.range(0.98, 1.02);
            const double noteDur = 0.032;
            // Starts at about 45 percent of gain, peaks at u = 0.35 and reaches zero at u = 0.85.
            // The min holds it at zero from there, where the sine would otherwise turn negative.
            const double level = std::sin(pi * std::min(1.0, 0.15 + u)) * gain;
            Mono note = glide(
                noteDur, [hz, noteDur](double s) { return hz * (1.0 + 0.2 * std::sin(pi * s / noteDur)); },
                swellCurve(noteDur, 0.006, 0.015), {{1.0, 1.0}, {2.0, 0.1}});
            loop.add(note, t + x, level, pan);
            // The step shrinks from about 77 ms to 53 ms, and stays longer than the 32 ms note, so
            // notes remain separate. It is always positive, which is what ends the loop.
            x += 1.0 / (13.0 + 6.0 * u); // speeds up as it goes
        }
    };
    every(loop.seconds(), 0.4, 2.6, 0.25, 2.6, rng, [&](double t) {
        trill(t, rng.range(1.8, 3.0), rng.range(2500, 3000), rng.range(-0.5, 0.1), 0.4);
        // The answer starts while the first trill is still running, lower, quieter and on the
        // right, so it is heard as a second bird.
        if (rng.chance(0.4))
            trill(t + 0.7, rng.range(1.2, 2.0), rng.range(2200, 2600), 0.6, 0.22);
    });
    // Rippling water.
    every(loop.seconds(), 0.0, 0.09, 0.8, 0.1, rng, [&](double t) {
        // As an exponent the random value spreads the bubbles evenly by ratio, from 300 up towards
        // 900; a value of 0.5 gives about 520, not 600.
        const double small = rng.uni();
        loop.add(bubble(300.0 * std::pow(3.0, small), 0.05, rng), t, 0.08, rng.range(-0.8, 0.8));
    });
    stereoBed(loop, rng, 700, 60, 0.2);
    reverb(loop, 0.5, 0.5, 0.2);
    return loop;
}

// Swallows: quick twittering of short swept chirps and buzzy notes from a
// few birds, in bright open air.
Loop renderSwallows() {
    Loop loop(20.0);
    Rng rng(0x5357414C4CULL);
    for (int bird = 0; bird < 3; ++bird) {
        // Places the three birds at -0.6, 0 and 0.6.
        const double pan = -0.6 + 0.6 * bird;
        const double base = rng.range(3800, 5200);
        every(loop.seconds(), rng.range(0, 1.5), 1.8, 0.4, 1.4, rng, [&](double t) {
            const int notes = 6 + rng.pick(10);
            double x = 0.0;
            for (int i = 0; i < notes; ++i) {
                const double dur = rng.range(0.025, 0.08);
                const double lo = base * rng.range(0.7, 1.0);
                const double hi = lo * rng.range(1.2, 1.7);
                // Drawn before the curve is made and captured by it, so one note keeps a single
                // shape from start to end.
                const int shape = rng.pick(4);
                Curve hz = [=](double s) {
                    const double u = s / dur;
                    switch (shape) {
                    case 0:
                        return lo + (hi - lo) * u; // up
                    case 1:
                        return hi - (hi - lo) * u; // down
                    case 2:
                        return lo + (hi - lo) * std::sin(pi * u); // arch
                    default:
                        // Swings between lo and hi 55 times a second, starting midway; even the
                        // longest note of 0.08 s holds only about four swings.
                        return lo + (hi - lo) * 0.5 * (1 + std::sin(twoPi * 55 * s)); // warble
                    }
                };
                Mono chirp = glide(dur, hz, swellCurve(dur, 0.004, 0.01), {{1.0, 1.0}, {2.0, 0.15}});
                if (rng.chance(0.2)) {
                    // A buzzy note: the chirp chopped at a hundred and fifty times a second.
                    for (std::size_t k = 0; k < chirp.size(); ++k)
                        chirp[k] *= static_cast<float>(0.5 + 0.5 * std::sin(twoPi * 150.0 * k / sampleRate));
                }
                loop.add(chirp, t + x, rng.range(0.15, 0.3), pan);
                // Moves past the whole chirp before adding a gap, so the notes of one burst never
                // overlap.
                x += dur + rng.range(0.02, 0.09);
            }
        });
    }
    stereoBed(loop, rng, 900, 100, 0.03);
    reverb(loop, 0.45, 0.4, 0.18);
    return loop;
}

// Oriole-like warbler: fluted whistled phrases, each note a slur, with a
// quick trill now and then, over a woodland hush.
Loop renderWarbler() {
    Loop loop(26.0);
    Rng rng(0x5741524BULL);
    // Phrase shapes in semitones from the phrase's base pitch; the bird
    // varies them a little every time.
    const std::vector<std::vector<double>> phrases = {
        {0, 7, 4, 9, 7}, {4, 0, 7, 12, 9, 7}, {9, 7, 4, 7, 0}, {0, 4, 7, 4, 12}};
    every(loop.seconds(), 0.5, 2.0, 0.2, 2.0, rng, [&](double t) {
        const auto& shape = phrases[static_cast<std::size_t>(rng.pick(static_cast<int>(phrases.size())))];
        const double base = rng.range(1700, 2100);
        double x = 0.0;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            // Twelve semitones double the frequency: with a base of 2000 Hz, 7 semitones give
            // about 2997 Hz. The random offset detunes a note by at most 0.4 semitone.
            const double from = base * std::pow(2.0, (shape[i] + rng.range(-0.4, 0.4)) / 12.0);
            // The last note has no successor to lean towards, so it droops towards 90 percent of
            // its own pitch.
            const double to = i + 1 < shape.size() ? base * std::pow(2.0, shape[i + 1] / 12.0) : from * 0.9;
            const double dur = rng.range(0.12, 0.24);
            Mono note = glide(dur,
                              [=](double s) {
                                  const double u = s / dur;
                                  // Holds the pitch for 70 percent of the note, then covers half
                                  // the distance to the next one: from 2000 Hz towards 3000 Hz it
                                  // stops at 2500. The next note begins at its own pitch, so the
                                  // slur only hints at the step.
                                  const double slur =
                                      u < 0.7 ? from : from + (to - from) * (u - 0.7) / 0.3 * 0.5;
                                  return slur * (1.0 + 0.012 * std::sin(twoPi * 22.0 * s));
                              },
                              swellCurve(dur, 0.02, 0.05), {{1.0, 1.0}, {2.0, 0.18}, {3.0, 0.04}});
            loop.add(note, t + x, 0.35, 0.1);
            x += dur + rng.range(0.02, 0.06);
        }
        // By now x lies past the last note and its gap, so the trill follows the phrase without
        // covering it. Its six notes each fall by 9 percent and start 0.05 s apart.
        if (rng.chance(0.5)) {
            const double hz = base * 1.9;
            for (int k = 0; k < 6; ++k)
                loop.add(
                    glide(
                        0.03, [hz](double s) { return hz * (1.0 - 3.0 * s); }, swellCurve(0.03, 0.004, 0.01)),
                    t + x + k * 0.05, 0.22, 0.1);
        }
    });
    // Another bird far off, and leaves.
    every(loop.seconds(), 1.9, 3.6, 0.3, 1.5, rng, [&](double t) {
        // One pitch serves all three notes, each sliding down 15 percent, for example from 3400 to
        // 2890 Hz. Low gain and a pan far to the left set this bird apart from the main singer.
        const double f = rng.range(3200, 3800);
        for (int i = 0; i < 3; ++i)
            loop.add(glide(
                         0.1, [f](double s) { return f * (1.0 - 1.5 * s); }, swellCurve(0.1, 0.01, 0.04)),
                     t + i * 0.15, 0.08, -0.7);
    });
    stereoBed(loop, rng, 1500, 200, 0.16);
    reverb(loop, 0.7, 0.4, 0.3);
    return loop;
}

} // namespace brimbell::synth
