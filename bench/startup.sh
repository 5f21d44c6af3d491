#!/usr/bin/env bash
# Start-up to the window mapped on a real X server (Xvfb): from launching the
# program to the X server mapping its first top-level window, for the app (on a
# simulated meter's port) and for a bare Qt window of the same size, alternately,
# RUNS times each after one unreported warm-up of each.
#
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]   (defaults: build 3)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-3}
. "$(dirname "$0")/lib.sh"
if [ "${ORVEX_BENCH_PLATFORM:-xcb}" = offscreen ]; then
    echo "startup.sh measures a window on an X server; offscreen maps none" >&2
    exit 2
fi
bench_in_display "$@"

bench_workspace
bench_start_meter "$work/meter"
pids+=($!)

# Milliseconds from launching "$@" to the first MapNotify of a top-level window
# (no window manager: the program's window is the root's child).
time_to_map() {
    coproc XEV { exec stdbuf -oL xev -root -event substructure; }
    local line t0 t1= program
    sleep 0.5 # xev listens
    t0=$EPOCHREALTIME
    "$@" > /dev/null 2>&1 &
    program=$!
    while read -r -t 20 line <&"${XEV[0]}"; do
        case $line in MapNotify*) t1=$EPOCHREALTIME; break ;; esac
    done
    kill "$program" "$XEV_PID" 2>/dev/null || true
    wait "$program" "$XEV_PID" 2>/dev/null || true
    [ -n "$t1" ] || { echo "no window mapped: $*" >&2; return 1; }
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", (b - a) * 1000 }'
}

app=("$build/src/app/orvex" --port "$work/meter" --no-journal)
bare=("$build/bench/bare_window")
time_to_map "${app[@]}" > /dev/null
time_to_map "${bare[@]}" > /dev/null
app_ms=()
bare_ms=()
for _ in $(seq "$runs"); do
    app_ms+=("$(time_to_map "${app[@]}")")
    bare_ms+=("$(time_to_map "${bare[@]}")")
done
echo "start-up to window mapped, ms (${runs} runs each):"
echo "  app:         ${app_ms[*]}"
echo "  bare window: ${bare_ms[*]}"
