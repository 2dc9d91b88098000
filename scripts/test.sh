#!/usr/bin/env bash
# Installs what the builds need, checks what can be checked here of an MSVC build
# (tests/check_msvc_ready.sh), builds the three targets (x86-64 Linux, i386 Linux under
# qemu-i386, x86-64 Windows under wine64) and runs every test of each.
# Prints one summary line per target; exits non-zero when any build or test failed.
# CORVANE_JOBS overrides the number of parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --all

jobs=${CORVANE_JOBS:-$(nproc)}
build=$root/build
mkdir -p "$build"

# The wine prefix takes a while to create; it is made fresh in the background meanwhile.
wineprefix=$build/mingw64/wineprefix
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
rm -rf "$wineprefix"
mkdir -p "$build/mingw64"
(WINEPREFIX=$wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64" wineboot --init &&
    WINEPREFIX=$wineprefix "$wineserver" -w) >"$build/mingw64/wineboot.log" 2>&1 &
wineboot_pid=$!

summaries=()
failed=0
total_passed=0
total_failed=0

# Adds one target's counts: every ctest test, with a suite run as one ctest test counted by its cases.
count_results() {
    local dir=$1 line out_of failed_tests cases_passed cases_failed
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$dir/ctest.log" | tail -1 || true)
    out_of=$(sed -nE 's/.* out of ([0-9]+).*/\1/p' <<<"$line")
    failed_tests=$(sed -nE 's/.* ([0-9]+) tests failed out of.*/\1/p' <<<"$line")
    total_passed=$((total_passed + ${out_of:-0} - ${failed_tests:-0}))
    total_failed=$((total_failed + ${failed_tests:-0}))
    if [ -f "$dir/Testing/Temporary/LastTest.log" ] && [ "$(basename "$dir")" != native ]; then
        cases_passed=$(grep -hoE '\[  PASSED  \] [0-9]+ tests?' "$dir/Testing/Temporary/LastTest.log" | tail -1 |
            grep -oE '[0-9]+' || echo 0)
        cases_failed=$(grep -hoE '\[  FAILED  \] [0-9]+ tests?,' "$dir/Testing/Temporary/LastTest.log" | tail -1 |
            grep -oE '[0-9]+' || echo 0)
        # The suite itself was one of the ctest tests counted above.
        total_passed=$((total_passed + cases_passed - 1))
        total_failed=$((total_failed + cases_failed))
    fi
}

# What each failed GoogleTest case printed, from its start to its verdict (or to the end,
# when the suite died in it): the tail of the log shows only the verdicts, and under
# emulation the whole suite is one ctest test.
failed_cases() {
    awk '/^\[ RUN      \]/ { block = $0 "\n"; inside = 1; next }
         inside { block = block $0 "\n" }
         /^\[       OK \]/ { inside = 0 }
         /^\[  FAILED  \]/ && inside { printf "%s", block; inside = 0 }
         END { if (inside) printf "%s(the case never finished)\n", block }' "$1" | head -n 300
}

# run_target NAME BUILD_TYPE [cmake arguments...]
run_target() {
    local name=$1 type=$2
    shift 2
    local dir=$build/$name log=$build/$name.log
    local t0 t1 t2 result tests
    echo "=== $name: configure and build ($type, $jobs jobs)"
    t0=$(date +%s)
    if ! { cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" &&
        cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; then
        tail -50 "$log"
        summaries+=("$name: BUILD FAILED after $(($(date +%s) - t0)) s (log: $log)")
        failed=1
        return
    fi
    t1=$(date +%s)
    if [ "$name" = mingw64 ]; then
        wait "$wineboot_pid" || echo "wineboot failed; see $build/mingw64/wineboot.log"
    fi
    echo "=== $name: tests"
    if ctest --test-dir "$dir" -j "$jobs" --output-on-failure >"$dir/ctest.log" 2>&1; then
        result=passed
    else
        result=FAILED
        failed=1
    fi
    t2=$(date +%s)
    count_results "$dir"
    tail -n 25 "$dir/ctest.log"
    [ "$result" = passed ] || failed_cases "$dir/ctest.log"
    tests=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$dir/ctest.log" | tail -1 || true)
    # Under emulation the whole GoogleTest suite is one ctest test: give its own count too.
    local gtest=""
    [ "$name" = native ] || gtest=$(grep -hoE '\[  PASSED  \] [0-9]+ tests?' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null |
        tail -1 | grep -oE '[0-9]+' || true)
    summaries+=("$name: tests $result — ctest: ${tests:-no result}${gtest:+; GoogleTest cases passed in one run: $gtest}; build $((t1 - t0)) s, tests $((t2 - t1)) s")
}

# What can be checked here of an MSVC build of the sources (no MSVC on these machines).
# One test in the total.
echo "=== msvc-ready: checks"
t0=$(date +%s)
if CORVANE_JOBS=$jobs bash "$root/tests/check_msvc_ready.sh" "$root" >"$build/msvc-ready.log" 2>&1; then
    result=passed
    total_passed=$((total_passed + 1))
else
    result=FAILED
    total_failed=$((total_failed + 1))
    failed=1
fi
cat "$build/msvc-ready.log"
summaries+=("msvc-ready: checks $result in $(($(date +%s) - t0)) s (log: $build/msvc-ready.log)")

run_target native RelWithDebInfo
run_target i386 Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i386.cmake"
run_target mingw64 Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake"
wait "$wineboot_pid" 2>/dev/null || true
WINEPREFIX=$wineprefix "$wineserver" -w 2>/dev/null || true

echo
echo "=== summary"
for line in "${summaries[@]}"; do echo "$line"; done
echo "total: $total_passed passed, $total_failed failed"
exit "$failed"
