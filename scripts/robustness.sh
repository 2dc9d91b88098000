#!/usr/bin/env bash
# The robustness checks for CI: the native suite under ASan+UBSan and under TSan,
# then a short fuzz run of every fuzz target (FUZZ_SECONDS each, default 30).
# Installs what it needs first (Debian 12, as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --robustness
# Both parts run; either failing fails the script.
status=0
bash "$root/scripts/sanitize.sh" all || status=1
bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}" || status=1
exit "$status"
