#!/usr/bin/env bash
# Installs, builds natively, starts the simulated controller on 127.0.0.1 and runs the
# quickstart program against it. Exits with the quickstart's exit code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

dir=$root/build/native
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$dir" -j "$(nproc)" --target corvane_simcontroller corvane_quickstart corvane_quickstart_flat

address=127.0.0.1
log=$dir/simcontroller.log
"$dir/corvane_simcontroller" "$address" >"$log" 2>&1 &
sim=$!
stop_simulator() {
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
}
trap stop_simulator EXIT

# Wait until it listens (it prints one line when it does), or stop if it died.
for _ in $(seq 100); do
    grep -q listening "$log" && break
    if ! kill -0 "$sim" 2>/dev/null; then
        echo "the simulated controller did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done
cat "$log"

rc=0
echo "=== the class"
"$dir/corvane_quickstart" "$address" || rc=$?
echo "=== the flat function set"
"$dir/corvane_quickstart_flat" "$address" || rc=$?
exit "$rc"
