// SPDX-License-Identifier: MIT
// brimbell_sound_synth OUTDIR [STEM...]: renders the built-in sounds as
// 44.1 kHz stereo WAV files into OUTDIR (all of them without stems), levelled
// to one loudness, and prints one line of figures per sound.

#include "sounds.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace brimbell::synth {

const std::vector<SoundDescriptor>& allSounds() {
    static const std::vector<SoundDescriptor> list = {
        {"haiou", renderHaiou},
        {"send_me_a_letter", renderSendMeALetter},
        {"a_fool", renderAFool},
        {"yujian", renderYujian},
        {"autumn_insects2", renderAutumnInsects},
        {"brook1", renderBrook},
        {"summer_hill1", renderSummerHill},
        {"cat1a", renderCat},
        {"chicks", renderChicks},
        {"cow1", renderCow},
        {"dog1a", renderDog},
        {"frog", renderFrog},
        {"heron2", renderHeron},
        {"little_grebe1", renderLittleGrebe},
        {"swallows", renderSwallows},
        {"warbler1", renderWarbler},
    };
    return list;
}

} // namespace brimbell::synth

namespace {

// Every sound is levelled to this loudness (see normalise); the limiter keeps
// the peaks under the ceiling, which leaves room for the encoder's overshoot
// below -1 dBFS.
constexpr double targetDb = -19.0;
constexpr double ceilingDb = -3.0;

} // namespace

int main(int argc, char** argv) {
    using namespace brimbell::synth;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [STEM...]\n", argv[0]);
        return 2;
    }
    const std::string outDir = argv[1];
    int failures = 0;
    int matched = 0;
    std::uint64_t seed = 1;
    for (const SoundDescriptor& sound : allSounds()) {
        ++seed;
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], sound.stem) == 0;
        if (!wanted)
            continue;
        ++matched;
        Loop loop = sound.render();
        const double rawPeak = loop.peak();
        const double rawRms = loop.rms();
        const LevelReport level = normalise(loop, targetDb, ceilingDb);
        fadeEnds(loop, 0.008);
        const std::string path = outDir + "/" + sound.stem + ".wav";
        if (!writeWav(loop, path, seed * 7919)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
            continue;
        }
        std::printf(
            "%-18s %5.1f s  rms %6.2f dB  peak %6.2f dB  %6.2f LUFS  gain %+6.2f dB  crest(raw) %5.2f dB\n",
            sound.stem, loop.seconds(), level.rmsDb, level.peakDb, level.lufs, level.gainDb,
            rawRms > 0 ? 20.0 * std::log10(rawPeak / rawRms) : 0.0);
    }
    if (matched == 0) {
        std::fprintf(stderr, "no such sound\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
