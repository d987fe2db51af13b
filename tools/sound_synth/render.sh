#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the synthesiser, renders every sound (or the stems given) and
# encodes them into assets/sounds/<stem>.mp3. Needs cmake, a C++ compiler
# and lame. Set SPECTROGRAMS=DIR to also draw a sox spectrogram of each.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${SYNTH_BUILD_DIR:-$root/build-sound-synth}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel >/dev/null
"$build/brimbell_sound_synth" "$work" "$@"

mkdir -p "$root/assets/sounds"
for wav in "$work"/*.wav; do
  stem=$(basename "$wav" .wav)
  # Constant 96 kbit/s joint stereo; no tags beyond the encoder's own, so a
  # render is byte for byte the same every time.
  lame --quiet --cbr -b 96 -m j -q 2 --noreplaygain "$wav" "$root/assets/sounds/$stem.mp3"
  if [ -n "${SPECTROGRAMS:-}" ]; then
    mkdir -p "$SPECTROGRAMS"
    # sox here may lack an MP3 reader; lame decodes what was shipped.
    lame --quiet --decode "$root/assets/sounds/$stem.mp3" "$work/$stem.decoded.wav"
    sox "$work/$stem.decoded.wav" -n spectrogram -x 1200 -y 400 -t "$stem" -o "$SPECTROGRAMS/$stem.png"
  fi
done
