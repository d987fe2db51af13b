// SPDX-License-Identifier: MIT
#pragma once

#include "dsp.h"

#include <vector>

namespace brimbell::synth {

// One renderer per built-in sound; each returns its loop before levelling.
Loop renderHaiou();
Loop renderSendMeALetter();
Loop renderAFool();
Loop renderYujian();

Loop renderAutumnInsects();
Loop renderBrook();
Loop renderSummerHill();

Loop renderCat();
Loop renderChicks();
Loop renderCow();
Loop renderDog();
Loop renderFrog();
Loop renderHeron();
Loop renderLittleGrebe();
Loop renderSwallows();
Loop renderWarbler();

struct SoundDescriptor {
    const char* stem;
    Loop (*render)();
};

// In the order of the sound catalogue.
const std::vector<SoundDescriptor>& allSounds();

} // namespace brimbell::synth
