// SPDX-License-Identifier: MIT
#include "instruments.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace brimbell::synth {

namespace {

// Attack ramp and release tail shared by the struck instruments.
double envelope(double t, double attack, double held, double release) {
    // Rises linearly to 1 over attack seconds, then past held shrinks by a factor of e every
    // release seconds. It does not reach zero, so the caller's buffer length decides how much tail
    // remains.
    double a = t < attack ? t / attack : 1.0;
    if (t > held)
        a *= std::exp(-(t - held) / release);
    return a;
}

} // namespace

Mono piano(double hz, double held, double vel, Rng& rng) {
    const double len = std::min(held + 1.2, 5.0);
    const int n = samples(len);
    Mono out(n, 0.0f);
    // Keeps the partials near or below 16 kHz so they don't alias: 440 Hz gets all 14, 2000 Hz
    // gets 8.
    const int partials = std::min(14, static_cast<int>(16000.0 / hz));
    const double inharm = 0.00035;
    // Low notes ring longer: the base decay is 0.8 s from 440 Hz up and 3.52 s from 100 Hz down.
    const double baseTau = 1.6 * std::clamp(220.0 / hz, 0.5, 2.2);
    for (int k = 1; k <= partials; ++k) {
        // String stiffness stretches the series, so the 14th partial lands about 3.4% above 14
        // times hz.
        const double fk = hz * k * std::sqrt(1.0 + inharm * k * k);
        // Harder touch brings out the upper partials.
        const double amp = std::pow(k, -1.15) * std::exp(-(k - 1) * (0.32 - 0.18 * vel));
        const double tau = baseTau / (1.0 + 0.35 * (k - 1));
        // Two strings a hair apart give the slow beating of a real unison.
        const double detune = 1.0 + 0.0004 * (k % 3 == 0 ? -1 : 1);
        SineOsc a(fk, rng.range(0, twoPi));
        SineOsc b(fk * detune, rng.range(0, twoPi));
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            // Two-stage decay: just over half the level dies in about a fifth of tau, and the rest
            // sings on.
            const double decay = 0.55 * std::exp(-t / (tau * 0.18)) + 0.45 * std::exp(-t / tau);
            out[i] += static_cast<float>(amp * decay * 0.5 * (a.next() + b.next()));
        }
    }
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The ramp starts from zero, which hides the click that the random start phases would
        // otherwise cause.
        out[i] = static_cast<float>(out[i] * vel * 0.35 * envelope(t, 0.004, held, 0.18));
    }
    return out;
}

Mono musicBox(double hz, double held, double vel) {
    (void)held; // a plucked tine rings as long as it rings
    const double len = 2.4;
    const int n = samples(len);
    Mono out(n, 0.0f);
    struct P {
        double ratio, amp, tau;
    };
    // A tine's bending modes are not harmonic; the 2 and 3 give it body.
    const P parts[] = {
        {1.0, 1.0, 1.2}, {2.0, 0.18, 0.5}, {3.0, 0.06, 0.25}, {6.27, 0.22, 0.09}, {17.55, 0.05, 0.02}};
    for (const P& p : parts) {
        // Drops modes that would come close to aliasing; the 17.55 mode, for one, is left out
        // above about 1026 Hz.
        if (hz * p.ratio > 18000.0)
            continue;
        SineOsc o(hz * p.ratio);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            out[i] += static_cast<float>(p.amp * std::exp(-t / p.tau) * o.next());
        }
    }
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // At 2.4 s the fundamental still has about 13% of its level, so the last 0.2 s fades
        // linearly to avoid a click.
        out[i] = static_cast<float>(out[i] * vel * 0.3 * std::min(1.0, t / 0.002) *
                                    std::min(1.0, (len - t) / 0.2));
    }
    return out;
}

Mono marimba(double hz, double held, double vel, Rng& rng) {
    (void)held;
    // Short bars ring briefly: 440 Hz gets about 0.95 s, with limits of 2.2 s for low notes and
    // 0.5 s for high ones.
    const double len = std::clamp(1.4 * 300.0 / hz, 0.5, 2.2);
    const int n = samples(len);
    Mono out(n, 0.0f);
    struct P {
        double ratio, amp, tau;
    };
    // A tuned bar: the overtones sit near 4 and 10 times the fundamental.
    const P parts[] = {
        {1.0, 1.0, 0.45 * 300.0 / std::max(hz, 150.0)}, {3.93, 0.3, 0.07}, {9.94, 0.08, 0.025}};
    for (const P& p : parts) {
        if (hz * p.ratio > 18000.0)
            continue;
        SineOsc o(hz * p.ratio);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            out[i] += static_cast<float>(p.amp * std::exp(-t / p.tau) * o.next());
        }
    }
    // Soft mallet: a few milliseconds of muffled noise.
    Biquad bp;
    bp.bandpass(hz * 2.0, 1.2);
    const int mallet = samples(0.006);
    // The noise fades linearly over the burst. It is added before the final gain loop, so velocity
    // and the 1.5 ms ramp shape it too.
    for (int i = 0; i < mallet && i < n; ++i)
        out[i] += bp.process(static_cast<float>(rng.range(-1, 1) * 0.6 * (1.0 - double(i) / mallet)));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        out[i] = static_cast<float>(out[i] * vel * 0.4 * std::min(1.0, t / 0.0015) *
                                    std::min(1.0, (len - t) / 0.05));
    }
    return out;
}

Mono pluck(double hz, double held, double vel, Rng& rng, double brightness) {
    // Karplus-Strong string with a fractional delay for tuning.
    const double len = std::min(held + 2.0, 4.0);
    const int n = samples(len);
    // Reading between the oldest two samples of a line of size len delays by
    // len - frac; the averaging filter adds half a sample.
    const double wanted = static_cast<double>(sampleRate) / hz - 0.5;
    // At 44.1 kHz, 440 Hz wants 99.73 samples, giving size 100 and frac 0.27. The pitch must keep
    // wanted above zero, because size is the modulus for the ring index below.
    const std::size_t size = static_cast<std::size_t>(std::ceil(wanted));
    const double frac = static_cast<double>(size) - wanted;
    std::vector<double> line(size);
    Biquad soft;
    soft.lowpass(std::clamp(hz * (2.0 + 10.0 * brightness), 300.0, 12000.0));
    for (auto& v : line)
        v = soft.process(static_cast<float>(rng.range(-1, 1)));
    // The averaging filter passes a constant offset with no loss of its own, so any mean left in
    // the noise would linger under the note. Take it out before the string starts.
    double mean = 0;
    for (double v : line)
        mean += v;
    mean /= static_cast<double>(line.size());
    for (auto& v : line)
        v -= mean;
    Mono out(n);
    std::size_t pos = 0;
    double prev = 0.0;
    // Gain per trip round the line, chosen so the string drops 60 dB in the clamped time. At 440
    // Hz that is 1.75 s, or 770 trips at about 0.991 each.
    const double loss = std::pow(0.001, 1.0 / (hz * std::clamp(3.5 * 220.0 / hz, 1.2, 5.0)));
    for (int i = 0; i < n; ++i) {
        const std::size_t a = pos;
        const std::size_t b = (pos + 1) % size;
        const double y = line[a] * (1.0 - frac) + line[b] * frac;
        // Averaging with the previous sample damps high frequencies faster than low ones, as a
        // real string does, and supplies the half sample allowed for in wanted.
        const double filtered = loss * 0.5 * (y + prev);
        prev = y;
        // Overwrite the oldest slot only after both reads; advancing pos then makes this value the
        // newest in the line.
        line[pos] = filtered;
        pos = (pos + 1) % size;
        const double t = static_cast<double>(i) / sampleRate;
        out[i] = static_cast<float>(y * vel * 0.35 * envelope(t, 0.001, held + 0.6, 0.4));
    }
    return out;
}

Mono pad(double hz, double held, double vel) {
    const double release = 1.2;
    const double len = held + release * 3;
    const int n = samples(len);
    Mono out(n, 0.0f);
    const int partials = std::min(8, static_cast<int>(9000.0 / hz));
    const double detunes[] = {-0.004, 0.0, 0.0035};
    for (int k = 1; k <= partials; ++k)
        for (double dt : detunes) {
            // Fixed start phases keep the pad repeatable without an Rng. The dt term spreads the
            // three copies by -2, 0 and 1.75 radians so they don't begin in step.
            SineOsc o(hz * k * (1.0 + dt), k * 1.7 + dt * 500);
            const double amp = 1.0 / (k * k * 0.6 + 0.4);
            for (int i = 0; i < n; ++i)
                out[i] += static_cast<float>(amp * o.next());
        }
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double a = std::min(1.0, t / 0.6);
        // Smoothstep gives the swell zero slope at both ends: a quarter of the way in, the level
        // is only about 0.16.
        a = a * a * (3 - 2 * a);
        if (t > held)
            a *= std::exp(-(t - held) / release);
        out[i] = static_cast<float>(out[i] * a * vel * 0.08);
    }
    return out;
}

Mono fmBell(double hz, double held, double vel) {
    // Two-operator FM, modulator at 1:1 with a falling index: a soft
    // electric-piano bell.
    const double len = std::min(held + 1.5, 4.0);
    const int n = samples(len);
    Mono out(n);
    double pc = 0, pm = 0, pb = 0;
    const double wc = twoPi * hz / sampleRate;
    const double wb = twoPi * hz * 3.5 / sampleRate;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Velocity sets brightness as well as loudness: the index starts at 1.6 for vel 0.75 and
        // falls by a factor of e every 0.35 s.
        const double index = (0.4 + 1.6 * vel) * std::exp(-t / 0.35);
        const double mod = std::sin(pm) * index;
        const double bell = std::sin(pb) * 0.12 * std::exp(-t / 0.12);
        const double body = std::sin(pc + mod) * (0.6 * std::exp(-t / 0.3) + 0.4 * std::exp(-t / 1.6));
        // Carrier and modulator advance by the same step, which keeps the sidebands on harmonics
        // of hz. The phases are read before they move, so the note starts at zero.
        pc += wc;
        pm += wc;
        pb += wb;
        out[i] = static_cast<float>((body + bell) * vel * 0.32 * envelope(t, 0.003, held, 0.25));
    }
    return out;
}

Mono softBass(double hz, double held, double vel) {
    const double len = held + 0.8;
    const int n = samples(len);
    Mono out(n);
    SineOsc a(hz), b(hz * 2), c(hz * 3);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The two overtones fade first, so a held note settles into a plain sine.
        const double s =
            a.next() + 0.25 * b.next() * std::exp(-t / 0.3) + 0.08 * c.next() * std::exp(-t / 0.15);
        const double env =
            (0.5 * std::exp(-t / 0.25) + 0.5 * std::exp(-t / 1.5)) * envelope(t, 0.008, held, 0.12);
        out[i] = static_cast<float>(s * env * vel * 0.45);
    }
    return out;
}

namespace {

// Turns a name into a MIDI number, or -1 if the letter or octave is missing. F#5 is 5 + 1 + 12 * 6
// = 78. Accidentals may cross the octave: Cb4 gives 59, the same as B3.
int noteNumber(const std::string& name) {
    static const int base[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.empty() || name[0] < 'A' || name[0] > 'G')
        return -1;
    int v = base[name[0] - 'A'];
    std::size_t i = 1;
    if (i < name.size() && name[i] == '#') {
        ++v;
        ++i;
    } else if (i < name.size() && name[i] == 'b') {
        --v;
        ++i;
    }
    if (i >= name.size())
        return -1;
    const int octave = std::atoi(name.c_str() + i);
    return 12 * (octave + 1) + v;
}

} // namespace

std::vector<Note> parseLine(const std::string& text, double startBeat, double vel, double* end) {
    std::vector<Note> notes;
    std::istringstream in(text);
    std::string tok;
    double beat = startBeat;
    while (in >> tok) {
        const auto colon = tok.find(':');
        const std::string name = tok.substr(0, colon);
        // A token without a colon lasts one beat, and substr above then takes the whole token as
        // the name.
        const double len = colon == std::string::npos ? 1.0 : std::atof(tok.c_str() + colon + 1);
        if (name != "r") {
            const int m = noteNumber(name);
            if (m >= 0)
                notes.push_back({beat, len, static_cast<double>(m), vel});
        }
        // Rests and unreadable names advance the beat too, so the notes after them keep their
        // place.
        beat += len;
    }
    if (end)
        *end = beat;
    return notes;
}

// The order matters: arpeggio in music.cpp indexes root, third and fifth by position.
std::vector<int> Chord::tones() const {
    return {root, root + (minor ? 3 : 4), root + 7};
}

Chord chord(const std::string& name) {
    const bool minor = name.size() > 1 && name.back() == 'm';
    const std::string root = minor ? name.substr(0, name.size() - 1) : name;
    int m = noteNumber(root + "3");
    // An unreadable chord name falls back to C3, keeping any minor flag.
    if (m < 0)
        m = 48;
    return {m, minor};
}

void play(Loop& loop, const std::vector<Note>& notes, double bpm, const Instrument& inst, double gain,
          double pan, Rng& rng, double timingJitter) {
    const double beatSec = 60.0 / bpm;
    for (const Note& n : notes) {
        const double v = std::clamp(n.vel * rng.range(0.9, 1.05), 0.05, 1.0);
        // Velocity is drawn before time, and some instruments draw from the same rng when called,
        // so reordering these steps changes every later note. A note on beat 0 can start slightly
        // before zero.
        const double start = n.beat * beatSec + rng.range(-timingJitter, timingJitter);
        loop.add(inst(midiHz(n.midi), n.beats * beatSec * 0.95, v), start, gain, pan);
    }
}

} // namespace brimbell::synth
