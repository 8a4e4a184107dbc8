#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) into build-fuzz/ (or
# $VELLMOOR_FUZZ_BUILD_DIR) and runs each for SECONDS (default 60), one after the other:
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Each target starts from its seed corpus and its regression inputs (fuzz/corpus/<target>,
# fuzz/regressions/<target>) and grows a work corpus of its own in the build folder. Prints
# per target the runs, the corpus size, the coverage and either "clean" or the failure with
# the path of the input that shows it; exits non-zero on any crash, leak, timeout or
# sanitizer report. Keep a failing input under fuzz/regressions/<target>/ once it is fixed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLMOOR_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds=60
# A first argument that is a number is the time; `scripts/fuzz.sh ddp` runs ddp for the default.
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi
all=(project_file link_reply board_protocol id3_tag audio_file e131 artnet ddp ledseq fseq
     frame_text effect_params universe_assembly live_capture capture_devices)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

# The longest input each target is given: a few times its largest valid input.
max_len() {
  case "$1" in
    id3_tag) echo 256 ;;
    effect_params) echo 1024 ;;
    project_file) echo 1024 ;;
    e131 | artnet | ddp) echo 2048 ;;
    audio_file) echo 16384 ;;
    live_capture) echo 32768 ;;
    capture_devices) echo 1024 ;;
    *) echo 8192 ;;
  esac
}

"$root/scripts/install-deps.sh"
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELLMOOR_FUZZ=ON -DVELLMOOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
# The audio layer must never reach for sound hardware here; device 0 is its silent sink.
export SDL_AUDIODRIVER=dummy

failed=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  log="$build/logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  for seeds in "$root/fuzz/corpus/$t" "$root/fuzz/regressions/$t"; do
    [ -d "$seeds" ] && find "$seeds" -maxdepth 1 -type f ! -name '.*' -exec cp -n {} "$corpus/" \;
  done
  status=0
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" \
    >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  files=$(find "$corpus" -type f | wc -l)
  printf '%-15s runs %-10s (%s/s)  corpus %-5s cov %-6s ' "$t" "${runs:-?}" "${rate:-?}" \
    "$files" "${cov:-?}"
  if [ "$status" -eq 0 ] && ! grep -q 'ERROR: \(Address\|Leak\|Undefined\)Sanitizer\|runtime error:' "$log"; then
    echo clean
  else
    failed=1
    what=$(grep -m1 -o 'ERROR: [A-Za-z]*Sanitizer: [^ ]*\|ERROR: libFuzzer: [a-z-]*\|runtime error: .*\|property broken: .*' "$log" || echo "exit $status")
    input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
    echo "FAILED: $what"
    echo "    input: ${input:-(none written)}  log: $log"
  fi
done
exit "$failed"
