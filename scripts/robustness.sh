#!/usr/bin/env bash
# The robustness checks for CI: the native suite under ASan+UBSan and under TSan,
# then a short fuzz run of every fuzz target (FUZZ_SECONDS each, default 30).
# Installs what it needs first (Debian 12, as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --robustness
"$root/scripts/sanitize.sh" all
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
