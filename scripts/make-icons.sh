#!/usr/bin/env bash
# Renders the program's icon (desktop/icons/vellmoor.svg) to the PNG sizes that are
# installed and built into the program. Run it after changing the drawing; needs
# rsvg-convert (Debian package librsvg2-bin, installed by install-deps.sh).
set -euo pipefail
dir="$(cd "$(dirname "$0")/../desktop/icons" && pwd)"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$dir/vellmoor.svg" -o "$dir/vellmoor-$size.png"
done
