#!/usr/bin/env bash
# What the app costs while it records a meter that sends 4 frames a second at 120
# samples a minute, in a real window under Xvfb (as on a desktop): context switches
# a second of the whole process and of each thread, CPU % of one core and peak
# RSS, all from one window of SECONDS. In the same run, when sigrok-cli is
# installed and ORVEX_BENCH_LOGGER_DRIVER names its driver for a meter of the
# 14-byte segment family (see the README, Benchmarks), a command-line logger reads
# the same performance from a second simulated meter: the CPU a program that only
# logs the stream needs; and a bare
# Qt window (bench/bare_window) repaints a label 4 times a second beside them: what
# any window costs, and how much the machine's load adds.
#
# Usage: bench/wakeups.sh [BUILD_DIR] [SECONDS]   (defaults: build 60)
#        ORVEX_BENCH_PLATFORM=offscreen bench/wakeups.sh ...   (no display at all)
# The meters play in processes of their own (fake_meter), so only the app is counted.
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-60}
. "$(dirname "$0")/lib.sh"
bench_in_display "$@"

bench_workspace
bench_start_app_and_bare "$seconds"

logger=
driver=${ORVEX_BENCH_LOGGER_DRIVER:-}
if command -v sigrok-cli > /dev/null && [ -z "$driver" ]; then
    echo "note: ORVEX_BENCH_LOGGER_DRIVER is not set: the command-line logger is left out" >&2
fi
if command -v sigrok-cli > /dev/null && [ -n "$driver" ]; then
    bench_start_meter "$work/meter2"
    pids+=($!)
    # The meter's frames are those of the 14-byte segment family at 2400 baud; the
    # driver id comes from the environment. The
    # serial library takes only names under /dev it finds in sysfs: this one
    # climbs back out of /sys/class/tty to the link. --continuous stops at a key
    # press, or at the end of its input: its input is a pipe nobody closes.
    mkfifo "$work/keys"
    exec 3<> "$work/keys"
    LD_PRELOAD="$build/bench/pty_modem_lines.so" sigrok-cli \
        -d "$driver:conn=/dev/../../..$work/meter2" --continuous \
        -O analog <&3 > "$work/logger.out" 2>&1 &
    logger=$!
    pids+=($logger)
fi

sleep 5 # start-up is not what is measured
bench_thread_switches "$app" > "$work/before"
bench_thread_switches "$bare" > "$work/bare.before"
c0=$(bench_cpu_ticks "$app")
[ -n "$logger" ] && l0=$(bench_cpu_ticks "$logger")
t0=$(date +%s.%N)
sleep "$seconds"
bench_thread_switches "$app" > "$work/after"
bench_thread_switches "$bare" > "$work/bare.after"
c1=$(bench_cpu_ticks "$app")
[ -n "$logger" ] && l1=$(bench_cpu_ticks "$logger")
t1=$(date +%s.%N)
peak=$(bench_status_kib "$app" VmHWM)
hz=$(getconf CLK_TCK)

echo "app recording 4 frames/s at 120/min, ${QT_QPA_PLATFORM} platform, $seconds s:"
# Threads of one name (Qt's pool, say) are added up; a thread that began during
# the window counts from zero. Prints the whole after TITLE, then each thread.
thread_switches() {
    awk -v t0="$t0" -v t1="$t1" -v title="$1" 'NR == FNR { v0[$1] = $3; n0[$1] = $4; next }
    {
        v = $3 - v0[$1]; n = $4 - n0[$1]
        vs[$2] += v; ns[$2] += n; V += v; N += n
    }
    END {
        t = t1 - t0
        printf "  %s: %.1f context switches/s (%.1f wake-ups + %.1f preemptions)\n",
               title, (V + N) / t, V / t, N / t
        fflush()
        for (name in vs)
            if (vs[name] + ns[name] > 0)
                printf "    %-16s %6.1f/s\n", name, (vs[name] + ns[name]) / t | "sort -k2 -rn"
    }' "$2" "$3"
}
thread_switches "the app, all threads" "$work/before" "$work/after"
thread_switches "a bare Qt window repainting a label 4 times/s, beside it" \
    "$work/bare.before" "$work/bare.after"
cpu=$(awk -v c=$((c1 - c0)) -v t0="$t0" -v t1="$t1" -v hz="$hz" \
    'BEGIN { printf "%.2f", 100 * c / hz / (t1 - t0) }')
echo "  CPU: $cpu % of one core"
if [ -n "$logger" ]; then
    awk -v c=$((l1 - l0)) -v t0="$t0" -v t1="$t1" -v hz="$hz" \
        'BEGIN { printf "  CPU of sigrok-cli on the same stream: %.2f %% of one core\n", 100 * c / hz / (t1 - t0) }'
fi
echo "  peak RSS: $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MB"
