#!/usr/bin/env bash
# Builds the native test suite under AddressSanitizer + UndefinedBehaviorSanitizer
# (build/asan) and under ThreadSanitizer (build/tsan), and runs it under each.
# Any report fails the run: no recovery, no suppressions.
#   scripts/sanitize.sh [asan|tsan|all] [gtest filter]     (default: all, every test)
# JOBS sets the build parallelism (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
filter=${2:-*}
jobs=${JOBS:-3}

build_and_run() {
  local name=$1 flags=$2
  local dir="$root/build/$name"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCORVANE_BUILD_TOOLS=OFF \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  # ThreadSanitizer cannot map its shadow memory under the full address-space
  # randomisation of recent kernels; run it without randomisation when possible. The
  # build runs the program as well, to list the suite's cases once it is linked.
  local launcher=()
  if [ "$name" = tsan ] && command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    launcher=(setarch "$(uname -m)" -R)
  fi
  "${launcher[@]}" cmake --build "$dir" -j "$jobs" --target corvane_tests
  echo "== $name: running the suite"
  "${launcher[@]}" "$dir/corvane_tests" --gtest_filter="$filter" --gtest_brief=1
}

common="-O1 -g -fno-omit-frame-pointer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

case "$which" in
  asan|all) build_and_run asan "$common -fsanitize=address,undefined -fno-sanitize-recover=all" ;;&
  tsan|all) build_and_run tsan "$common -fsanitize=thread" ;;
  asan) ;;
  *) echo "usage: $0 [asan|tsan|all] [gtest filter]" >&2; exit 2 ;;
esac
echo "== sanitizers: clean"
