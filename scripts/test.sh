#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite twice: once in the
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer; in between, each
# fuzz target runs for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVANE_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# Each fuzz target for a bounded time, in a clang build of its own.
bash scripts/fuzz.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOLVANE_SANITIZE=ON -DMOLVANE_WERROR=ON \
      -DMOLVANE_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
# Leak checking is off: Qt's plug-in and font caches live until exit by design.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
