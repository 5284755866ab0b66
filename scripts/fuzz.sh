#!/usr/bin/env bash
# Builds the libFuzzer targets of the SDF index with clang, in a build directory of their own
# (only the index and the targets), and runs each for a bounded time. A crash, a sanitizer report
# or a broken promise of the index ends the script with an error; the input that caused it is
# saved in <build>/fuzz-findings/<target>/ and belongs, once fixed, in tests/data/fuzz/<target>/.
#
#   scripts/fuzz.sh [seconds per target]     (default 60, or MOLVANE_FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${MOLVANE_FUZZ_SECONDS:-60}}
build=${MOLVANE_FUZZ_BUILD:-build-fuzz}
targets=(sdfindexer tagsblob)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVANE_FUZZ=ON \
  -DMOLVANE_BUILD_TESTS=OFF -DMOLVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

for target in "${targets[@]}"; do
  # New inputs go to the first folder, inside the build; the seeds and findings are only read.
  work="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  dictionary=()
  [ -f "fuzz/$target.dict" ] && dictionary=(-dict="fuzz/$target.dict")
  echo "== fuzz_$target for ${seconds} s"
  # libFuzzer reports every new input; keep that in a log and show its end (or all of it on failure).
  log="$build/fuzz-$target.log"
  if ! "$build/fuzz/fuzz_$target" "${dictionary[@]}" -max_total_time="$seconds" -timeout=30 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" \
      $([ -d "tests/data/fuzz/$target" ] && echo "tests/data/fuzz/$target") >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" || tail -n 5 "$log"
done
