#!/usr/bin/env bash
# Takes a screenshot of the Animation window with a song on a virtual X display (Xvfb): the
# song (plucked notes at 120 BPM, made with sox) in the lane under the strip with its beats,
# and one frame per beat made from it, on the time scale.
# Usage: scripts/screenshot-timeline-sound.sh [output.png]   (after scripts/build.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/timeline-sound.png}"
mkdir -p "$(dirname "$out")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Settings of its own, so the user's are neither read nor changed.
mkdir -p "$work/config"
song="$work/song.wav"
sox -R -n -r 44100 -c 1 -b 16 "$work/note.wav" synth 0.5 pluck A2 pluck E3 fade 0 0.5 0.45 vol 0.9
sox "$work/note.wav" "$work/notes.wav" repeat 23
sox "$work/notes.wav" "$song" pad 0.25 0
XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  sleep 4
  win=$(xdotool search --name "^Codename: Vellmoor - " | head -n 1)
  xdotool windowmove "$win" 0 120
  sleep 0.5
  # "Extras" in the menu bar, then its first item, "Animation ...".
  xdotool mousemove 180 128 click 1
  sleep 0.5
  xdotool key Down Return
  sleep 1.5
  anim=$(xdotool search --name "^Animation$" | head -n 1)
  xdotool windowmove "$anim" 0 0
  xdotool windowsize "$anim" 1100 330
  xdotool windowactivate --sync "$anim" || xdotool windowfocus --sync "$anim"
  sleep 0.5
  # "File" › "Sound ...", the last item that can be chosen without a song.
  xdotool key alt+f Up Return
  sleep 1.5
  xdotool type --delay 20 "$3"
  xdotool key Return
  # The song is read in the background; its beats come with it.
  sleep 10
  # "Edit" › "Frame per beat".
  xdotool mousemove 56 9 click 1
  sleep 0.5
  xdotool key Up Return
  sleep 1.5
  import -window "$anim" "$2"
  kill $pid' _ "${VELLMOOR_BUILD_DIR:-$root/build}/bin/vellmoor" "$out" "$song"
echo "$out"
