#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: the ordinary build (build/) and
# the sanitizer build (build-asan/: AddressSanitizer, LeakSanitizer and UBSan, where any
# undefined behaviour fails the test). Both runs include the replay of every fuzz target over
# its seed corpus and its regression inputs. Window tests use Qt's offscreen platform; OpenGL
# tests need an X server, so each run gets a virtual one (Xvfb) with Mesa's software renderer.
# Sound tests need no sound hardware. Fails when either run fails; ends with both summaries.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLMOOR_BUILD_DIR:-$root/build}"
asan="${VELLMOOR_ASAN_BUILD_DIR:-$root/build-asan}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
started=$SECONDS
VELLMOOR_BUILD_DIR="$asan" "$root/scripts/build.sh" -DVELLMOOR_SANITIZE=ON
echo "=== sanitizer build: $((SECONDS - started)) s"

# Runs the suite in folder $1, keeps its output in $1/ctest.log, returns ctest's status.
run_suite() {
  local status=0
  (cd "$1" && xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure -j2 --timeout 600) 2>&1 | tee "$1/ctest.log" || status=$?
  return "$status"
}

status=0
echo "=== ordinary build ($build)"
run_suite "$build" || status=1
echo "=== sanitizer build ($asan)"
started=$SECONDS
run_suite "$asan" || status=1
echo "=== sanitizer suite: $((SECONDS - started)) s"

# ctest's summary of both runs, last, so neither scrolls out of sight.
for dir in "$build" "$asan"; do
  echo "=== $(basename "$dir")"
  sed -n '/tests passed\|tests failed/,$p' "$dir/ctest.log"
done
exit "$status"
