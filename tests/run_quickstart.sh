#!/usr/bin/env bash
# Runs both quickstart programs against the simulated controller on a free loopback
# address that the simulator picks (several test runs may be going on at once).
# usage: run_quickstart.sh SIMCONTROLLER QUICKSTART QUICKSTART_FLAT
set -euo pipefail
sim_bin=$1 quickstart=$2 quickstart_flat=$3
log=$(mktemp)
"$sim_bin" "" >"$log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do
    grep -q listening "$log" && break
    kill -0 "$sim" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
done
address=$(sed -nE 's/.*listening on ([0-9.]+):[0-9]+.*/\1/p' "$log" | head -1)
[ -n "$address" ] || { echo "the simulated controller did not start:" >&2; cat "$log" >&2; exit 1; }
"$quickstart" "$address"
"$quickstart_flat" "$address"
