#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each one for a
# number of seconds (default 60), starting from the seeds made of the captured
# answers and from the corpus earlier runs left in build/fuzz/corpus. Inputs
# that crash are kept in build/fuzz/findings/<target>/; the inputs of fixed
# findings live in fuzz/regressions/<target>/ and are replayed first.
#   scripts/fuzz.sh [seconds] [answer_decoder|frame_reader|member_calls ...]
# JOBS sets the build parallelism (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(answer_decoder frame_reader member_calls)
jobs=${JOBS:-3}
dir="$root/build/fuzz"
bin_dir="$dir/fuzz"

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_BUILD_FUZZERS=ON -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target fuzz_answer_decoder fuzz_frame_reader fuzz_member_calls fuzz_make_corpus

mkdir -p "$dir/seeds/answer_decoder" "$dir/seeds/frame_reader" "$dir/seeds/member_calls"
"$bin_dir/fuzz_make_corpus" "$root/tests/data/vectors" "$dir/seeds/answer_decoder" "$dir/seeds/frame_reader" \
  "$dir/seeds/member_calls"

status=0
for target in "${targets[@]}"; do
  bin="$bin_dir/fuzz_$target"
  corpus="$dir/corpus/$target"
  findings="$dir/findings/$target"
  mkdir -p "$corpus" "$findings"
  regressions=("$root/fuzz/regressions/$target"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: replaying ${#regressions[@]} regression inputs"
    "$bin" -malloc_limit_mb=64 "${regressions[@]}" >/dev/null 2>"$dir/$target.regressions.log" || {
      cat "$dir/$target.regressions.log"; status=1; continue; }
  fi
  echo "== $target: fuzzing for $seconds s"
  log="$dir/$target.log"
  dict=()
  [ -f "$root/fuzz/$target.dict" ] && dict=(-dict="$root/fuzz/$target.dict")
  # -close_fd_mask=1: the members' diagnostic lines on standard output are not wanted here.
  if ! "$bin" -max_total_time="$seconds" -max_len=8192 -malloc_limit_mb=64 -timeout=10 -close_fd_mask=1 "${dict[@]}" \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$dir/seeds/$target" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "== $target: FAILED (input kept in $findings)"
    status=1
    continue
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  echo "== $target: ${execs:-?} inputs in $seconds s (${rate:-?} inputs/s), $cov, corpus $(ls "$corpus" | wc -l) inputs"
done
exit $status
