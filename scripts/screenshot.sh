#!/usr/bin/env bash
# Takes a screenshot of the main window on a virtual X display (Xvfb).
# Usage: scripts/screenshot.sh [output.png] [seconds to wait]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/main-window.png}"
wait="${2:-3}"
mkdir -p "$(dirname "$out")"
xvfb-run -a -s "-screen 0 1024x700x24" bash -c '
  "$1" & pid=$!
  sleep "$2"
  # A random pattern shows lit and dark LEDs side by side.
  win=$(xdotool search --name "^Codename: Vellmoor - " | head -n 1)
  xdotool mousemove --window "$win" 617 202 click 1
  sleep 1
  id=$(xwininfo -root -tree | awk "/\\(\"vellmoor\"/ && /Codename/ {print \$1; exit}")
  import -window "${id:-root}" "$3"
  kill $pid' _ "${VELLMOOR_BUILD_DIR:-$root/build}/bin/vellmoor" "$wait" "$out"
echo "$out"
