// SPDX-License-Identifier: MIT
// The four pieces of music. Each is a short tune of our own over a simple
// progression, written so that its last bar leads back into its first; the
// loop buffer wraps the ringing notes of the last bar into the opening.

#include "instruments.h"
#include "sounds.h"

#include <string>
#include <vector>

namespace brimbell::synth {

namespace {

// Broken chords: pattern indexes the chord tones upwards (0 root, 1 third,
// 2 fifth, 3 root an octave up, ...), one index per step of `step` beats.
std::vector<Note> arpeggio(const std::vector<std::string>& chords, int beatsPerBar,
                           const std::vector<int>& pattern, double step, int octave, double vel) {
    std::vector<Note> notes;
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
        const Chord c = chord(chords[bar]);
        const auto tones = c.tones();
        // Adding 0.5 rounds to the nearest step count, so a quotient just under a whole number
        // doesn't lose a step: 3 beats at 0.5 give 6.
        const int steps = static_cast<int>(beatsPerBar / step + 0.5);
        for (int s = 0; s < steps; ++s) {
            // The pattern restarts with each bar and repeats if it is shorter than the bar. It
            // must not be empty, since its size is the divisor.
            const int idx = pattern[static_cast<std::size_t>(s) % pattern.size()];
            // A negative index is a silent step that still takes up its time.
            if (idx < 0)
                continue;
            // Index 4 is the third (4 % 3 = 1) one octave up (4 / 3 = 1), so for "D" at octave 0
            // it gives 54 + 12 = 66.
            const int m = tones[static_cast<std::size_t>(idx % 3)] + 12 * (idx / 3) + 12 * octave;
            const double accent = s == 0 ? 1.0 : 0.8;
            // Each note is held for 1.6 steps, so it overlaps the next and the chord blurs
            // together.
            notes.push_back({bar * double(beatsPerBar) + s * step, step * 1.6, double(m), vel * accent});
        }
    }
    return notes;
}

std::vector<Note> roots(const std::vector<std::string>& chords, int beatsPerBar, int octave, double vel,
                        double held) {
    // One note per bar on its first beat, with held in beats. An octave of -1 takes "D" from 50
    // down to 38.
    std::vector<Note> notes;
    for (std::size_t bar = 0; bar < chords.size(); ++bar)
        notes.push_back(
            {bar * double(beatsPerBar), held, double(chord(chords[bar]).root + 12 * octave), vel});
    return notes;
}

std::vector<Note> pads(const std::vector<std::string>& chords, int beatsPerBar, double vel) {
    std::vector<Note> notes;
    for (std::size_t bar = 0; bar < chords.size(); ++bar)
        for (int t : chord(chords[bar]).tones())
            notes.push_back({bar * double(beatsPerBar), beatsPerBar * 0.98, double(t + 12), vel});
    return notes;
}

std::vector<Note> melody(const std::vector<std::string>& bars, int beatsPerBar, double vel) {
    std::vector<Note> all;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // Each bar starts from its own index, not from where the previous one ended, so a bar
        // whose lengths don't add up can't shift the ones after it.
        auto part = parseLine(bars[i], i * double(beatsPerBar), vel);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace

// Seagull: a gliding tune in D pentatonic, harp under a soft bell.
Loop renderHaiou() {
    const double bpm = 92;
    const int bpb = 3;
    // One chord per bar, and tune below needs the same number of bars. The chord count alone sets
    // the loop length: 16 bars of 3 beats at 92 bpm last about 31.3 s.
    const std::vector<std::string> chords = {"D", "Bm", "G",  "A", "D", "Bm", "Em", "A",
                                             "G", "D",  "Em", "A", "D", "Bm", "G",  "A"};
    const std::vector<std::string> tune = {
        "A4:1.5 B4:0.5 D5:1",  "F#5:2 E5:1",           "D5:1 B4:1 D5:1",     "E5:3",
        "A5:1.5 F#5:0.5 E5:1", "D5:1 B4:1 D5:1",       "E5:1.5 D5:0.5 B4:1", "A4:3",
        "B4:1 D5:1 E5:1",      "F#5:1.5 A5:0.5 F#5:1", "E5:1 D5:1 B4:1",     "D5:1 E5:2",
        "F#5:1 E5:1 D5:1",     "B4:1.5 D5:0.5 E5:1",   "D5:1 B4:1 A4:1",     "E5:1.5 F#5:0.5 E5:1"};
    Loop loop(chords.size() * bpb * 60.0 / bpm);
    // The fixed seed makes each render repeatable. All parts draw from this one generator, so
    // adding, removing or reordering a play call alters the parts after it.
    Rng rng(0x4841494F55ULL);
    play(
        loop, melody(tune, bpb, 0.75), bpm,
        [](double hz, double held, double vel) { return fmBell(hz, held, vel); }, 0.9, 0.1, rng);
    play(
        loop, arpeggio(chords, bpb, {0, 2, 3, 4, 3, 2}, 0.5, 0, 0.55), bpm,
        [&rng](double hz, double held, double vel) { return pluck(hz, held, vel, rng, 0.35); }, 0.8, -0.3,
        rng);
    play(
        loop, roots(chords, bpb, -1, 0.6, 2.8), bpm,
        [](double hz, double held, double vel) { return softBass(hz, held, vel); }, 0.7, 0.0, rng);
    // Zero jitter makes the three tones of each chord start exactly together.
    play(
        loop, pads(chords, bpb, 0.5), bpm,
        [](double hz, double held, double vel) { return pad(hz, held, vel); }, 0.6, 0.0, rng, 0.0);
    // Runs after the last part has been added, so the whole mix shares one room.
    reverb(loop, 0.75, 0.5, 0.35);
    return loop;
}

// A letter: a music box over a plucked bass, G pentatonic.
Loop renderSendMeALetter() {
    const double bpm = 100;
    const int bpb = 4;
    const std::vector<std::string> chords = {"G", "Em", "C", "D", "G", "Em", "C", "D", "Em", "C", "G", "D"};
    const std::vector<std::string> tune = {"D5:0.5 G5:0.5 B5:1 A5:0.5 G5:0.5 E5:1",
                                           "G5:1.5 E5:0.5 D5:2",
                                           "E5:0.5 G5:0.5 A5:1 G5:0.5 E5:0.5 D5:1",
                                           "A4:1 B4:1 D5:2",
                                           "D5:0.5 G5:0.5 B5:1 D6:1 B5:1",
                                           "A5:1 G5:0.5 E5:0.5 G5:2",
                                           "E5:1 G5:1 A5:0.5 G5:0.5 E5:1",
                                           "D5:3 r:1",
                                           "B5:1.5 A5:0.5 G5:1 E5:1",
                                           "G5:1 E5:0.5 D5:0.5 E5:2",
                                           "D5:0.5 E5:0.5 G5:1 B5:1 A5:1",
                                           "A5:2 D5:2"};
    // 12 bars of 4 beats at 100 bpm make 28.8 s. A new bar needs an entry in both lists above.
    Loop loop(chords.size() * bpb * 60.0 / bpm);
    Rng rng(0x4C4554544552ULL);
    auto box = [](double hz, double held, double vel) { return musicBox(hz, held, vel); };
    play(loop, melody(tune, bpb, 0.8), bpm, box, 1.0, 0.15, rng, 0.004);
    // The same voice as the tune, kept apart by a lower velocity and gain and by panning to the
    // other side. musicBox ignores held, so each note rings 2.4 s, a full bar at this tempo.
    play(loop, arpeggio(chords, bpb, {0, 2, 4, 2, 3, 2, 4, 2}, 0.5, 1, 0.4), bpm, box, 0.55, -0.25, rng,
         0.004);
    // Brightness 0.2 sets the noise cutoff at four times the pitch, which keeps the bass string
    // dull.
    play(
        loop, roots(chords, bpb, -1, 0.6, 1.5), bpm,
        [&rng](double hz, double held, double vel) { return pluck(hz, held, vel, rng, 0.2); }, 0.9, 0.0, rng);
    play(
        loop, pads(chords, bpb, 0.35), bpm,
        [](double hz, double held, double vel) { return pad(hz, held, vel); }, 0.5, 0.0, rng, 0.0);
    reverb(loop, 0.7, 0.3, 0.3);
    return loop;
}

// A fool: a skipping marimba tune with an oom-pah bass, C pentatonic.
Loop renderAFool() {
    const double bpm = 116;
    const int bpb = 4;
    const std::vector<std::string> chords = {"C", "Am", "F", "G", "C", "Am", "F", "G", "F", "G", "C", "G"};
    const std::vector<std::string> tune = {"C5:0.5 r:0.5 E5:0.5 G5:0.5 r:0.5 G5:0.5 A5:0.5 G5:0.5",
                                           "E5:1 C5:0.5 D5:0.5 E5:1 r:1",
                                           "A5:0.5 r:0.5 A5:0.5 G5:0.5 E5:0.5 G5:0.5 r:1",
                                           "D5:0.5 E5:0.5 D5:0.5 C5:0.5 D5:2",
                                           "C5:0.5 r:0.5 E5:0.5 G5:0.5 r:0.5 C6:0.5 A5:0.5 G5:0.5",
                                           "A5:1 G5:0.5 E5:0.5 C5:1 r:1",
                                           "D5:0.5 E5:0.5 G5:0.5 A5:0.5 C6:1 A5:1",
                                           "G5:2 r:2",
                                           "A5:0.5 G5:0.5 E5:0.5 G5:0.5 A5:1 C6:1",
                                           "D6:1 C6:0.5 A5:0.5 G5:2",
                                           "E5:0.5 G5:0.5 C6:0.5 G5:0.5 E5:0.5 D5:0.5 C5:1",
                                           "D5:0.5 r:0.5 G4:0.5 r:0.5 D5:1 r:1"};
    Loop loop(chords.size() * bpb * 60.0 / bpm);
    Rng rng(0x41464F4F4CULL);
    // Captured by reference so that mallet noise continues the shared random stream; a copy would
    // repeat the same draws.
    auto mar = [&rng](double hz, double held, double vel) { return marimba(hz, held, vel, rng); };
    play(loop, melody(tune, bpb, 0.85), bpm, mar, 1.0, 0.1, rng, 0.003);
    // Bass on 1 and 3, the chord's fifth on 2 and 4.
    play(loop, arpeggio(chords, bpb, {0, 2, 0, 2}, 1.0, -1, 0.7), bpm, mar, 0.9, -0.1, rng, 0.003);
    // Only the odd half-beat steps sound, so these plucks fall between the bass notes. Step 0 is
    // silent, so no note gets the accent and all have velocity 0.36. Cutting held to 0.4 makes
    // them short.
    play(
        loop, arpeggio(chords, bpb, {-1, 4, -1, 3, -1, 4, -1, 5}, 0.5, 0, 0.45), bpm,
        [&rng](double hz, double held, double vel) { return pluck(hz, held * 0.4, vel, rng, 0.5); }, 0.5,
        -0.35, rng, 0.003);
    reverb(loop, 0.55, 0.4, 0.22);
    return loop;
}

// Encounter: a slow piano tune in A minor pentatonic over broken chords.
Loop renderYujian() {
    const double bpm = 66;
    const int bpb = 4;
    const std::vector<std::string> chords = {"Am", "F", "C", "G", "F", "C", "G", "Em"};
    const std::vector<std::string> tune = {
        "E5:1.5 D5:0.5 C5:1 D5:1", "C5:1.5 A4:0.5 C5:2", "G5:1.5 E5:0.5 D5:1 C5:1", "D5:3 r:1",
        "A5:1.5 G5:0.5 E5:1 G5:1", "E5:1 D5:1 C5:2",     "D5:1.5 E5:0.5 G5:1 E5:1", "E5:2 D5:1 B4:1"};
    // 8 bars of 4 beats at 66 bpm make about 29.1 s.
    Loop loop(chords.size() * bpb * 60.0 / bpm);
    Rng rng(0x59554A49414EULL);
    auto pno = [&rng](double hz, double held, double vel) { return piano(hz, held, vel, rng); };
    play(loop, melody(tune, bpb, 0.7), bpm, pno, 1.0, 0.1, rng, 0.01);
    // There is no separate bass part: at octave -1 the accented first step supplies it. For "Am"
    // the bar runs 45, 52, 57, 60, 64 and back down.
    play(loop, arpeggio(chords, bpb, {0, 2, 3, 4, 5, 4, 3, 2}, 0.5, -1, 0.42), bpm, pno, 0.8, -0.15, rng,
         0.01);
    play(
        loop, pads(chords, bpb, 0.3), bpm,
        [](double hz, double held, double vel) { return pad(hz, held, vel); }, 0.5, 0.0, rng, 0.0);
    reverb(loop, 0.8, 0.6, 0.38);
    // The gains above only balance the parts against each other, because main levels every
    // finished loop to one loudness.
    return loop;
}

} // namespace brimbell::synth
