// SPDX-License-Identifier: MIT
#pragma once

// Note renderers for the music pieces and a tiny score notation.

#include "dsp.h"

#include <functional>
#include <string>
#include <vector>

namespace brimbell::synth {

// hz, held seconds, velocity 0..1 -> the note's sound including its decay.
using Instrument = std::function<Mono(double hz, double held, double vel)>;

Mono piano(double hz, double held, double vel, Rng& rng);
Mono musicBox(double hz, double held, double vel);
Mono marimba(double hz, double held, double vel, Rng& rng);
Mono pluck(double hz, double held, double vel, Rng& rng, double brightness);
Mono pad(double hz, double held, double vel);
Mono fmBell(double hz, double held, double vel);
Mono softBass(double hz, double held, double vel);

struct Note {
    double beat;  // start, in beats from the loop start
    double beats; // held length
    double midi;
    double vel;
};

// "A4:1.5 r:0.5 F#5:1 Bb3:2" -> notes laid end to end from startBeat.
// Returns the beat after the last token through `end` when given.
std::vector<Note> parseLine(const std::string& text, double startBeat, double vel, double* end = nullptr);

// Chord tones: "D", "Bm", "G", "F#m" -> root midi in octave 3 and thirds.
struct Chord {
    int root; // midi, octave 3
    bool minor;
    std::vector<int> tones() const; // root, third, fifth
};
Chord chord(const std::string& name);

// Places the notes, at tempo bpm, with a light human touch in time and
// velocity drawn from rng.
void play(Loop& loop, const std::vector<Note>& notes, double bpm, const Instrument& inst, double gain,
          double pan, Rng& rng, double timingJitter = 0.006);

} // namespace brimbell::synth
