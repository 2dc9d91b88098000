#!/usr/bin/env bash
# Builds the wire runtime benchmarks (Release) and runs them; prints the ratios to
# the raw socket client at the end. Extra arguments go to Google Benchmark.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_BENCH=ON \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j 3 --target corvane_bench
"$build/bench/corvane_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
