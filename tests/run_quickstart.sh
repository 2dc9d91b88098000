#!/usr/bin/env bash
# Runs both quickstart programs against the simulated controller on a loopback address.
# usage: run_quickstart.sh SIMCONTROLLER QUICKSTART QUICKSTART_FLAT ADDRESS
set -euo pipefail
sim_bin=$1 quickstart=$2 quickstart_flat=$3 address=$4
log=$(mktemp)
"$sim_bin" "$address" >"$log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do
    grep -q listening "$log" && break
    kill -0 "$sim" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
done
"$quickstart" "$address"
"$quickstart_flat" "$address"
