#!/usr/bin/env bash
# Takes a screenshot of the effects window beside the main window on a virtual X display
# (Xvfb), the formula's sine example previewing in the editor and the 3D view.
# Usage: scripts/screenshot-effects.sh [output.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/effects.png}"
mkdir -p "$(dirname "$out")"
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
# Settings of its own, so the user's are neither read nor changed.
mkdir -p "$config/Vellmoor"
cat >"$config/Vellmoor/Vellmoor.conf" <<'CONF'
[effects]
effect=formula
frames=200
durationMs=50
seed=1
CONF
XDG_CONFIG_HOME="$config" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  sleep 4
  win=$(xdotool search --name "^Codename: Vellmoor - " | head -n 1)
  xdotool windowmove "$win" 0 120
  sleep 0.5
  # "Extras" in the menu bar, then its third item, "Effects ...".
  xdotool mousemove 180 128 click 1
  sleep 0.5
  xdotool key Down Down Down Return
  sleep 1.5
  effects=$(xdotool search --name "^Effects$" | head -n 1)
  xdotool windowmove "$effects" 700 60
  sleep 1
  # "Preview".
  xdotool mousemove 850 406 click 1
  sleep 1.7
  import -window root -crop 1260x545+0+60 +repage "$2"
  kill $pid' _ "${VELLMOOR_BUILD_DIR:-$root/build}/bin/vellmoor" "$out"
echo "$out"
