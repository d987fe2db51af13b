// SPDX-License-Identifier: MIT
#include "dsp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>

namespace brimbell::synth {

// The state advances by a fixed odd step and wraps modulo 2^64, and only the mixed copy is
// returned. Because the step comes before the mixing, a seed of 0 works like any other. Changing a
// constant or shift changes every render made from a given seed.
std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double Rng::uni() {
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The largest
    // result is (2^53 - 1) / 2^53, so 1 is never reached.
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::gauss() {
    // Box-Muller; uni() never returns 1, so 1 - u is never 0.
    const double u1 = 1.0 - uni();
    // Two draws are used per call and the matching sine value is dropped, so the generator keeps
    // no state besides its counter. The smallest u1 is 2^-53, which bounds the result to about 8.6
    // in magnitude.
    const double u2 = uni();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(twoPi * u2);
}

// Both channels get the same length, which size() relies on since it reads only l.
Loop::Loop(double seconds) : l(samples(seconds), 0.0f), r(samples(seconds), 0.0f) {}

namespace {

// An event shorter than the loop starts and ends at silence whatever its
// level curve says at its edges: a cut at a tenth of full level is a click.
// Whole-loop layers are left alone; they meet themselves at the seam.
double edgeGain(std::size_t i, std::size_t len, std::size_t loopLen) {
    // i must be below len, or the unsigned subtraction for fromEnd wraps around.
    if (len >= loopLen)
        return 1.0;
    // At 44100 Hz the fade-in is 22 samples and the fade-out 176, each capped at a quarter of the
    // event so that they cannot overlap. Below 4 samples both are 0, the branches are skipped and
    // nothing is divided by zero.
    const std::size_t in = std::min<std::size_t>(len / 4, static_cast<std::size_t>(samples(0.0005)));
    const std::size_t out = std::min<std::size_t>(len / 4, static_cast<std::size_t>(samples(0.004)));
    double g = 1.0;
    if (i < in)
        g *= static_cast<double>(i) / static_cast<double>(in);
    const std::size_t fromEnd = len - 1 - i;
    if (fromEnd < out)
        g *= 0.5 - 0.5 * std::cos(pi * static_cast<double>(fromEnd) / static_cast<double>(out));
    return g;
}

} // namespace

void Loop::add(const Mono& s, double startSec, double gain, double pan) {
    // Constant-power pan: -1..1 maps to an angle of 0..pi/2, so the squares of both gains add up
    // to gain squared. Centre gives about 0.707 per side.
    const double a = (std::clamp(pan, -1.0, 1.0) + 1.0) * pi / 4.0;
    const double gl = gain * std::cos(a);
    const double gr = gain * std::sin(a);
    const int n = size();
    long idx = static_cast<long>(std::lround(startSec * sampleRate)) % n;
    // The remainder keeps the sign of the dividend. A start of -0.5 s in a 1 s loop gives -22050,
    // which becomes 22050.
    if (idx < 0)
        idx += n;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Samples past the end land at the start. An event longer than the loop overlaps itself
        // and adds up.
        const std::size_t j = static_cast<std::size_t>((idx + static_cast<long>(i)) % n);
        const double e = edgeGain(i, s.size(), l.size());
        l[j] += static_cast<float>(s[i] * gl * e);
        r[j] += static_cast<float>(s[i] * gr * e);
    }
}

void Loop::addStereo(const Mono& sl, const Mono& sr, double startSec, double gain) {
    if (gain == 0.0)
        return;
    const int n = size();
    long idx = static_cast<long>(std::lround(startSec * sampleRate)) % n;
    if (idx < 0)
        idx += n;
    // Each side is faded by its own length, so the two may differ in size.
    for (std::size_t i = 0; i < sl.size(); ++i) {
        const std::size_t j = static_cast<std::size_t>((idx + static_cast<long>(i)) % n);
        l[j] += static_cast<float>(sl[i] * gain * edgeGain(i, sl.size(), l.size()));
    }
    for (std::size_t i = 0; i < sr.size(); ++i) {
        const std::size_t j = static_cast<std::size_t>((idx + static_cast<long>(i)) % n);
        r[j] += static_cast<float>(sr[i] * gain * edgeGain(i, sr.size(), r.size()));
    }
}

void Loop::mix(const Loop& other, double gain) {
    // Mixes from sample 0 without wrapping; when the lengths differ, the tail of the longer loop
    // takes no part.
    const int n = std::min(size(), other.size());
    for (int i = 0; i < n; ++i) {
        l[i] += static_cast<float>(other.l[i] * gain);
        r[i] += static_cast<float>(other.r[i] * gain);
    }
}

void Loop::scale(double gain) {
    for (auto& v : l)
        v = static_cast<float>(v * gain);
    for (auto& v : r)
        v = static_cast<float>(v * gain);
}

double Loop::rms() const {
    double sum = 0.0;
    for (int i = 0; i < size(); ++i)
        sum += double(l[i]) * l[i] + double(r[i]) * r[i];
    // Averages over both channels, hence 2n values; the max keeps an empty loop at 0 instead of
    // 0/0.
    return std::sqrt(sum / (2.0 * std::max(1, size())));
}

double Loop::peak() const {
    double p = 0.0;
    // This is the largest stored sample of either channel; nothing is interpolated between
    // samples.
    for (int i = 0; i < size(); ++i)
        p = std::max({p, std::fabs(double(l[i])), std::fabs(double(r[i]))});
    return p;
}

Mono periodic(const Mono& x, const std::function<float(float)>& f, int passes) {
    // Runs passes - 1 rounds and throws the output away, so the default of 3 means two warm-ups
    // and one kept round. f must keep its state between calls for this to have an effect.
    for (int p = 0; p + 1 < passes; ++p)
        for (float v : x)
            (void)f(v);
    Mono out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = f(x[i]);
    return out;
}

void periodicStereo(Loop& loop, const std::function<void(float&, float&)>& f, int passes) {
    for (int p = 0; p + 1 < passes; ++p)
        for (int i = 0; i < loop.size(); ++i) {
            // The warm-up works on copies because f writes through its references; otherwise the
            // next round would process an already processed loop.
            float a = loop.l[i];
            float b = loop.r[i];
            f(a, b);
        }
    for (int i = 0; i < loop.size(); ++i)
        f(loop.l[i], loop.r[i]);
}

// Dividing by a0 here saves that work per sample. The histories z1_ and z2_ stay untouched, which
// is what lets a caller retune the filter in mid-signal.
void Biquad::set(double b0, double b1, double b2, double a0, double a1, double a2) {
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
}

void Biquad::lowpass(double hz, double q) {
    // The clamp keeps the frequency within 10 to 19845 Hz, short of half the sample rate. q must
    // not be 0. Gain at DC is 1, since both coefficient sums come to 2 - 2c.
    const double w = twoPi * std::clamp(hz, 10.0, sampleRate * 0.45) / sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::highpass(double hz, double q) {
    // Mirror of the low-pass: the gain is 1 at half the sample rate and 0 at DC.
    const double w = twoPi * std::clamp(hz, 10.0, sampleRate * 0.45) / sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::bandpass(double hz, double q) {
    const double w = twoPi * std::clamp(hz, 10.0, sampleRate * 0.45) / sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::peak(double hz, double q, double db) {
    // a is the square root of the wanted gain, because the centre gain is the ratio of the a and
    // 1/a terms, which is a squared. For 6 dB, a is about 1.41 and the gain about 2. At 0 dB
    // numerator and denominator match and the signal passes unchanged.
    const double a = std::pow(10.0, db / 40.0);
    const double w = twoPi * std::clamp(hz, 10.0, sampleRate * 0.45) / sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    set(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

float Biquad::process(float x) {
    // Transposed direct form II.
    const double y = b0_ * x + z1_;
    // z1_ must be updated first, as it needs the previous z2_.
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return static_cast<float>(y);
}

// Takes n draws from rng, so the length also shifts what later users of the same generator get.
Mono noise(int n, Rng& rng) {
    Mono out(n);
    for (auto& v : out)
        v = static_cast<float>(rng.range(-1.0, 1.0));
    return out;
}

namespace {

Mono cascade(const Mono& x, Biquad proto, int stages) {
    // Each stage is its own copy of proto with separate history. At least one stage runs even if
    // stages is 0 or less.
    std::vector<Biquad> chain(static_cast<std::size_t>(std::max(1, stages)), proto);
    // The chain is captured by reference, so its state carries over from the warm-up rounds into
    // the kept one.
    return periodic(x, [&chain](float v) {
        for (auto& b : chain)
            v = b.process(v);
        return v;
    });
}

} // namespace

Mono lowpassed(const Mono& x, double hz, double q, int stages) {
    Biquad b;
    // With the default q, each stage is 3 dB down at hz, so the default two stages are 6 dB down
    // there.
    b.lowpass(hz, q);
    return cascade(x, b, stages);
}

Mono highpassed(const Mono& x, double hz, double q, int stages) {
    Biquad b;
    b.highpass(hz, q);
    return cascade(x, b, stages);
}

Mono bandpassed(const Mono& x, double hz, double q, int stages) {
    Biquad b;
    // The centre stays at 0 dB however many stages run, while each further stage narrows the band.
    b.bandpass(hz, q);
    return cascade(x, b, stages);
}

namespace {

// Feedback delay line with a one-pole low-pass in the loop, so high frequencies die away faster
// than low ones. n must be at least 1.
class Comb {
public:
    explicit Comb(int n) : buf_(n, 0.0f) {}
    float process(float x, float feedback, float damp) {
        // Reading before writing makes the delay exactly n samples.
        const float y = buf_[pos_];
        // With damp 0 the feedback is the plain delayed sample; nearer 1, store_ follows it more
        // slowly.
        store_ = y * (1.0f - damp) + store_ * damp;
        buf_[pos_] = x + store_ * feedback;
        pos_ = (pos_ + 1) % buf_.size();
        return y;
    }

private:
    std::vector<float> buf_;
    std::size_t pos_ = 0;
    float store_ = 0.0f;
};

// Delay stage with a fixed coefficient of 0.5 that thickens the echoes coming from the combs.
class Allpass {
public:
    explicit Allpass(int n) : buf_(n, 0.0f) {}
    float process(float x) {
        const float b = buf_[pos_];
        buf_[pos_] = x + b * 0.5f;
        pos_ = (pos_ + 1) % buf_.size();
        return b - x;
    }

private:
    std::vector<float> buf_;
    std::size_t pos_ = 0;
};

} // namespace

void reverb(Loop& loop, double room, double damp, double wet, double width) {
    static constexpr std::array<int, 8> combs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr std::array<int, 4> allpasses = {556, 441, 341, 225};
    // The right channel's delays are 23 samples longer, for instance 1139 against 1116, so the two
    // tails differ although both are fed the same mono sum.
    constexpr int spread = 23;
    std::vector<Comb> cl, cr;
    std::vector<Allpass> al, ar;
    for (int c : combs) {
        cl.emplace_back(c);
        cr.emplace_back(c + spread);
    }
    for (int a : allpasses) {
        al.emplace_back(a);
        ar.emplace_back(a + spread);
    }
    // A room of 0..1 gives a feedback of 0.70 to 0.98. It has to stay below 1 for the tail to
    // decay.
    const float fb = static_cast<float>(0.7 + 0.28 * room);
    const float dp = static_cast<float>(0.4 * damp);
    // Width 1 gives w1 = wet and w2 = 0, full separation; width 0 gives wet / 2 for both, the same
    // tail on each side.
    const float w1 = static_cast<float>(wet * (width / 2 + 0.5));
    const float w2 = static_cast<float>(wet * ((1 - width) / 2));
    periodicStereo(
        loop,
        [&](float& l, float& r) {
            // The small input gain offsets the build-up of eight parallel combs with strong
            // feedback.
            const float in = (l + r) * 0.015f;
            float ol = 0, orr = 0;
            for (auto& c : cl)
                ol += c.process(in, fb, dp);
            for (auto& c : cr)
                orr += c.process(in, fb, dp);
            for (auto& a : al)
                ol = a.process(ol);
            for (auto& a : ar)
                orr = a.process(orr);
            const float nl = l + ol * w1 + orr * w2;
            const float nr = r + orr * w1 + ol * w2;
            l = nl;
            r = nr;
        },
        4);
}

// Works in four steps: the gain each sample needs, its minimum over a window, a moving average of
// that, then a slow release. Both channels share one gain, so the stereo image does not shift.
void limit(Loop& loop, double ceiling) {
    const int n = loop.size();
    const int w = samples(0.004);
    std::vector<double> target(n);
    for (int i = 0; i < n; ++i) {
        const double p = std::max(std::fabs(double(loop.l[i])), std::fabs(double(loop.r[i])));
        // A peak of 2.0 under a ceiling of 0.5 needs a gain of 0.25; samples within the ceiling
        // need 1.
        target[i] = p > ceiling ? ceiling / p : 1.0;
    }
    // Minimum over [i-w, i+w] (circular), by a monotonic deque over 3 periods.
    std::vector<double> held(n, 1.0);
    {
        std::deque<long> dq;
        auto at = [&](long k) { return target[static_cast<std::size_t>(((k % n) + n) % n)]; };
        // k leads the window centre by w, so starting at -w fills the whole window before centre 0
        // is stored. The deque holds rising gains, with the window's minimum at the front.
        for (long k = -w; k < n + w; ++k) {
            while (!dq.empty() && at(dq.back()) >= at(k))
                dq.pop_back();
            dq.push_back(k);
            const long centre = k - w;
            while (dq.front() < centre - w)
                dq.pop_front();
            if (centre >= 0 && centre < n)
                held[centre] = at(dq.front());
        }
    }
    // Box average over [i-w, i+w]: stays at or under every target it covers.
    std::vector<double> smooth(n);
    {
        double sum = 0.0;
        auto at = [&](long k) { return held[static_cast<std::size_t>(((k % n) + n) % n)]; };
        for (long k = -w; k <= w; ++k)
            sum += at(k);
        for (long i = 0; i < n; ++i) {
            // Each held value within w of i is already at or below target[i], so their mean is
            // too. The gain therefore glides down ahead of a peak instead of jumping.
            smooth[i] = sum / (2 * w + 1);
            sum += at(i + w + 1) - at(i - w);
        }
    }
    // Slow release, never above the smoothed gain; two rounds for the wrap.
    const double rel = 1.0 - std::exp(-1.0 / (0.08 * sampleRate));
    double g = 1.0;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < n; ++i) {
            // The gain falls at once with smooth and recovers towards 1 with a time constant of 80
            // ms. Round 0 only settles g, so that the gain at the start continues from the end of
            // the loop.
            g = std::min(smooth[i], g + (1.0 - g) * rel);
            if (p == 1) {
                loop.l[i] = static_cast<float>(loop.l[i] * g);
                loop.r[i] = static_cast<float>(loop.r[i] * g);
            }
        }
}

LevelReport normalise(Loop& loop, double targetDb, double ceilingDb) {
    const double ceiling = dbGain(ceilingDb);
    auto measure = [&loop] { return 0.5 * (20.0 * std::log10(loop.rms()) + loudnessLufs(loop)); };
    double total = 1.0;
    // Limiting lowers the loudness again, so gain and limiter alternate until the level is within
    // 0.02 dB or 12 rounds have passed. An unreachable target thus still ends, with the limiter as
    // the last step.
    for (int round = 0; round < 12; ++round) {
        // Silence has no finite level in dB and no gain could raise it.
        if (loop.rms() <= 0.0)
            break;
        const double gainDb = targetDb - measure();
        if (std::fabs(gainDb) < 0.02 && loop.peak() <= ceiling)
            break;
        loop.scale(dbGain(gainDb));
        // Collects the applied gains only; what the limiter takes away is not part of the reported
        // gainDb.
        total *= dbGain(gainDb);
        limit(loop, ceiling);
    }
    return {20.0 * std::log10(loop.rms()), loudnessLufs(loop), 20.0 * std::log10(loop.peak()),
            20.0 * std::log10(total)};
}

double loudnessLufs(const Loop& loop) {
    // K-weighting: a high shelf of +4 dB above ~1.7 kHz and a high-pass at
    // ~38 Hz, made for this sample rate from their analogue prototypes.
    auto kWeighted = [](const Mono& x) {
        const double fs = sampleRate;
        double k = std::tan(pi * 1681.974450955533 / fs);
        double q = 0.7071752369554196;
        const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        double a0 = 1.0 + k / q + k * k;
        const double sb0 = (vh + vb * k / q + k * k) / a0, sb1 = 2.0 * (k * k - vh) / a0,
                     sb2 = (vh - vb * k / q + k * k) / a0, sa1 = 2.0 * (k * k - 1.0) / a0,
                     sa2 = (1.0 - k / q + k * k) / a0;
        k = std::tan(pi * 38.13547087602444 / fs);
        q = 0.5003270373238773;
        a0 = 1.0 + k / q + k * k;
        const double ha1 = 2.0 * (k * k - 1.0) / a0, ha2 = (1.0 - k / q + k * k) / a0;
        std::vector<double> y(x.size());
        double s1 = 0, s2 = 0, h1 = 0, h2 = 0; // direct form I histories
        double sx1 = 0, sx2 = 0, hx1 = 0, hx2 = 0;
        // The first pass only fills the filter histories, so the kept second pass starts as if the
        // loop had already been playing.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < x.size(); ++i) {
                const double in = x[i];
                const double a = sb0 * in + sb1 * sx1 + sb2 * sx2 - sa1 * s1 - sa2 * s2;
                sx2 = sx1;
                sx1 = in;
                s2 = s1;
                s1 = a;
                // The high-pass numerator is 1, -2, 1, so only its feedback coefficients are
                // computed above.
                const double b = a - 2.0 * hx1 + hx2 - ha1 * h1 - ha2 * h2;
                hx2 = hx1;
                hx1 = a;
                h2 = h1;
                h1 = b;
                if (pass == 1)
                    y[i] = b;
            }
        return y;
    };
    const auto l = kWeighted(loop.l);
    const auto r = kWeighted(loop.r);
    // 400 ms blocks, 75 % overlap; absolute gate -70 LUFS, relative -10 LU.
    const std::size_t block = static_cast<std::size_t>(samples(0.4));
    const std::size_t step = block / 4;
    std::vector<double> power;
    // Blocks are 17640 samples long and start every 4410. They do not wrap, so a loop shorter than
    // 0.4 s yields none and reads as the floor value.
    for (std::size_t start = 0; start + block <= l.size(); start += step) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + block; ++i)
            sum += l[i] * l[i] + r[i] * r[i];
        power.push_back(sum / static_cast<double>(block));
    }
    // The floor of 1e-20 keeps the logarithm finite; zero power reads as about -200.7.
    auto lufs = [](double p) { return -0.691 + 10.0 * std::log10(std::max(p, 1e-20)); };
    // Blocks are compared by loudness but averaged as power, since averaging decibels would give a
    // different result.
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        int n = 0;
        for (double p : power)
            if (lufs(p) > gate) {
                sum += p;
                ++n;
            }
        return n ? sum / n : 0.0;
    };
    // The first mean sets the second gate: if it reads -20 LUFS, blocks at or below -30 are left
    // out of the result.
    const double absolute = gatedMean(-70.0);
    return lufs(gatedMean(lufs(absolute) - 10.0));
}

void fadeEnds(Loop& loop, double seconds) {
    // Capping at half the loop keeps the two fades from overlapping and dimming the same sample
    // twice.
    const int n = std::min(samples(seconds), loop.size() / 2);
    for (int i = 0; i < n; ++i) {
        // The half-sample offset keeps the end samples slightly above zero and makes the curve
        // symmetric.
        const float g = static_cast<float>(0.5 - 0.5 * std::cos(pi * (i + 0.5) / n));
        loop.l[i] *= g;
        loop.r[i] *= g;
        loop.l[loop.size() - 1 - i] *= g;
        loop.r[loop.size() - 1 - i] *= g;
    }
}

namespace {
// Writes the low byte first, as WAV requires, whatever the byte order of the host.
void put16(std::FILE* f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v & 0xff), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(std::FILE* f, std::uint32_t v) {
    put16(f, static_cast<std::uint16_t>(v & 0xffff));
    put16(f, static_cast<std::uint16_t>(v >> 16));
}
} // namespace

bool writeWav(const Loop& loop, const std::string& path, std::uint64_t ditherSeed) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const std::uint32_t frames = static_cast<std::uint32_t>(loop.size());
    // Four bytes per frame: two channels of 16 bits. The RIFF size below adds the 36 header bytes
    // that follow the size field.
    const std::uint32_t dataBytes = frames * 4;
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 2);
    put32(f, sampleRate);
    put32(f, sampleRate * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    Rng rng(ditherSeed);
    auto sample = [&](float v) {
        // TPDF dither of one LSB.
        const double d = rng.uni() - rng.uni();
        // The clamp comes after dither and rounding, because dither can push a full-scale sample
        // out of the 16-bit range and the cast would not be valid there.
        const double s = std::clamp(std::round(v * 32767.0 + d), -32768.0, 32767.0);
        put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(s)));
    };
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Left goes before right, both for the interleaved layout and because the order decides
        // which dither values each sample gets.
        sample(loop.l[i]);
        sample(loop.r[i]);
    }
    const bool ok = std::ferror(f) == 0;
    // fclose comes first in the test so that the file is closed even after a write error; it can
    // also report a failure while flushing buffered data.
    return std::fclose(f) == 0 && ok;
}

SineOsc::SineOsc(double hz, double phase) {
    const double w = twoPi * hz / sampleRate;
    // Uses sin(t) = 2 cos(w) sin(t - w) - sin(t - 2w). Seeding the two values before the start
    // makes the first next() return sin(phase).
    k_ = 2.0 * std::cos(w);
    s1_ = std::sin(phase - w);
    s2_ = std::sin(phase - 2.0 * w);
}

double SineOsc::next() {
    const double s = k_ * s1_ - s2_;
    s2_ = s1_;
    s1_ = s;
    return s;
}

} // namespace brimbell::synth
