#!/usr/bin/env bash
# Takes a screenshot of the Live sound window beside the main window on a virtual X display
# (Xvfb): a PulseAudio server of its own plays music into a null sink, the window listens to
# the sink's monitor and the Columns effect shows in the editor and the 3D view.
# Usage: scripts/screenshot-live-sound.sh [output.png]   (needs build/bin/live_sound_bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/live-sound.png}")"
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1280x800x24" \
  "${VELLMOOR_BUILD_DIR:-$root/build}/bin/live_sound_bench" --screenshot "$out"
