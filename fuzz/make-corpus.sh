#!/usr/bin/env bash
# Regenerates the seed corpus in fuzz/corpus: the project's formats and packets from its own
# writers (fuzz_make_seeds, built in BUILD_DIR, default build/), the sound files with sox,
# lame and oggenc. Every seed stays a few KB so the fuzzers mutate them quickly.
#   fuzz/make-corpus.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
cmake --build "$build" --target fuzz_make_seeds
"$build/bin/fuzz_make_seeds" "$here/corpus"

out="$here/corpus/audio_file"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
sox -n -r 8000 -c 1 -b 8 "$out/tone-mono-8bit.wav" synth 0.25 sine 440
sox -n -r 11025 -c 2 -b 16 "$out/sweep-stereo.wav" synth 0.1 sine 220:880
sox -n -r 8000 -c 1 -b 32 -e floating-point "$out/noise-float.wav" synth 0.05 whitenoise
sox -n -r 8000 -c 1 -b 16 "$tmp/tone.wav" synth 0.5 sine 330
lame --quiet -b 8 --resample 8 --tt "Test Tone" --ta "Vellmoor" --id3v1-only \
  "$tmp/tone.wav" "$out/tone-tagged.mp3"
lame --quiet -b 8 --resample 8 "$tmp/tone.wav" "$out/tone-untagged.mp3"
oggenc --quiet -q -1 -o "$out/tone.ogg" "$tmp/tone.wav"
# Edges: a header without samples, and files cut off in the middle.
head -c 44 "$out/sweep-stereo.wav" >"$out/header-only.wav"
head -c 300 "$out/tone-tagged.mp3" >"$out/cut-short.mp3"
head -c 1500 "$out/tone.ogg" >"$out/cut-short.ogg"
: >"$out/empty"
