#!/usr/bin/env bash
# The app on its demo meter, offscreen, recording at 120 samples a minute for a
# while: prints user+sys CPU seconds and the peak resident memory, then the delay
# from a frame's last byte to its sample.
# Usage: bench/app_load.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$build/src/app/orvex" --demo --start --no-journal \
    --quit-after "$seconds" 2>"$log" >/dev/null
user=$(awk -F': ' '/User time/ {print $2}' "$log")
sys=$(awk -F': ' '/System time/ {print $2}' "$log")
rss=$(awk -F': ' '/Maximum resident/ {print $2}' "$log")
echo "app, ${seconds} s recording at 120/min: user ${user} s, sys ${sys} s, cpu $(awk "BEGIN { print $user + $sys }") s, peak RSS ${rss} KiB"
"$build/bench/bench_sample_latency" 40
