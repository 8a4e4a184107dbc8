#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Window tests use Qt's offscreen
# platform; OpenGL tests need an X server, so the whole run gets a virtual one (Xvfb) with
# Mesa's software renderer. Sound tests need no sound hardware.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLMOOR_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$build"
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j2 --timeout 600
