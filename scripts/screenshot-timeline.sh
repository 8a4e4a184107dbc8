#!/usr/bin/env bash
# Takes a screenshot of the animation window on a virtual X display (Xvfb): a few frames of
# random patterns, three of them selected, the menu bar above the strip.
# Usage: scripts/screenshot-timeline.sh [output.png]   (after scripts/build.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/timeline.png}"
mkdir -p "$(dirname "$out")"
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
# Settings of its own, so the user's are neither read nor changed.
XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$config" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" & pid=$!
  sleep 4
  main=$(xdotool search --name "^Codename: Vellmoor - " | head -n 1)
  xdotool windowmove "$main" 0 0
  sleep 0.5
  # "Extras" in the menu bar, then its first item, "Animation ...".
  xdotool mousemove 180 8 click 1
  sleep 0.5
  xdotool key Down Return
  sleep 1.5
  anim=$(xdotool search --name "^Animation" | head -n 1)
  xdotool windowmove "$anim" 0 560
  sleep 0.5
  # Each round: a random pattern in the editor, then "Duplicate" in the animation window,
  # which leaves the copy selected for the next pattern. (Without a window manager no window
  # takes the keyboard, so it is all clicks.)
  for i in 1 2 3 4 5; do
    xdotool mousemove --window "$main" 617 202 click 1
    sleep 0.3
    xdotool mousemove --window "$anim" 137 115 click 1
    sleep 0.3
  done
  xdotool mousemove --window "$main" 617 202 click 1
  sleep 0.3
  # Frame 2, then Shift+click frame 4: three frames selected, the fourth current.
  xdotool mousemove --window "$anim" 340 70 click 1
  sleep 0.3
  xdotool keydown shift mousemove --window "$anim" 790 70 click 1 keyup shift
  sleep 1
  import -window "$anim" -frame "$2"
  kill $pid' _ "${VELLMOOR_BUILD_DIR:-$root/build}/bin/vellmoor" "$out"
echo "$out"
