// SPDX-License-Identifier: MIT
#pragma once

// Pieces shared by the nature and animal sounds.

#include "dsp.h"

#include <functional>

namespace brimbell::synth {

// Calls f at times from `first`, about `gap` apart (+- jitter as a fraction),
// stopping `guard` seconds before the loop's end so the last event does not
// run into the first.
void every(double loopSec, double first, double gap, double jitter, double guard, Rng& rng,
           const std::function<void(double)>& f);

// One cricket chirp: `count` pure pulses of `pulse` seconds, `spacing` apart.
Mono cricketChirp(double hz, int count, double pulse, double spacing, Rng& rng);

// Band-limited periodic noise for a background.
Mono ambience(int n, Rng& rng, double lowpassHz, double highpassHz);
void addBed(Loop& loop, const Mono& left, const Mono& right, double gain);

Mono bubble(double f0, double dur, Rng& rng);

} // namespace brimbell::synth
