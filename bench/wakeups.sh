#!/usr/bin/env bash
# How often the app wakes while it records a meter that sends 4 frames a second at
# 120 samples a minute: context switches a second of the whole process (every
# thread, from /proc), and CPU % of one core, over a window of SECONDS.
#
# Usage: bench/wakeups.sh [BUILD_DIR] [SECONDS]   (defaults: build 60)
# The meter plays in a process of its own (fake_meter), so only the app is counted.
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
work=$(mktemp -d)
trap 'kill $meter $app 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/fake_meter" --link "$work/meter" > "$work/meter.out" &
meter=$!
for _ in $(seq 50); do [ -e "$work/meter" ] && break; sleep 0.1; done

QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
  "$build/src/app/orvex" --port "$work/meter" --start --no-journal \
  --quit-after $((seconds + 10)) > /dev/null 2>&1 &
app=$!

# Voluntary switches are the process's own wake-ups (it slept and was woken);
# involuntary ones are other programs taking the CPU from it, which a busy machine adds.
switches() {
    cat /proc/"$app"/task/*/status 2>/dev/null |
        awk '/^'"$1"'_ctxt_switches/ { n += $2 } END { print n }'
}
cpu_ticks() {
    awk '{ print $14 + $15 }' /proc/"$app"/stat
}

sleep 5 # start-up is not what is measured
v0=$(switches voluntary); n0=$(switches nonvoluntary); c0=$(cpu_ticks); t0=$(date +%s.%N)
sleep "$seconds"
v1=$(switches voluntary); n1=$(switches nonvoluntary); c1=$(cpu_ticks); t1=$(date +%s.%N)
hz=$(getconf CLK_TCK)
awk -v v=$((v1 - v0)) -v n=$((n1 - n0)) -v c=$((c1 - c0)) -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN {
    t = t1 - t0
    printf "app recording 4 frames/s at 120/min for %.0f s: %.1f context switches/s (%.1f wake-ups + %.1f preemptions), CPU %.2f %% of one core\n",
           t, (v + n) / t, v / t, n / t, 100 * c / hz / t
}'
