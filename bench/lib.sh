# Shared by the window benches: a real X server to run in, the simulated meter,
# and figures read from /proc. Sourced, not run.

# Re-runs the calling script under its own Xvfb (a real X server the app talks to
# as to a desktop's, up and answering before the script goes on: scripts/with-xvfb)
# and its own D-Bus session bus, which every desktop has: Qt asks it whether a
# screen reader listens, and without one libdbus would try to launch a bus at
# every start. ORVEX_BENCH_PLATFORM=offscreen asks for neither.
bench_in_display() {
    if [ "${ORVEX_BENCH_PLATFORM:-xcb}" = offscreen ]; then
        export QT_QPA_PLATFORM=offscreen
    elif [ -z "${ORVEX_BENCH_IN_XVFB:-}" ]; then
        exec env ORVEX_BENCH_IN_XVFB=1 QT_QPA_PLATFORM=xcb dbus-run-session -- \
            "$(dirname "${BASH_SOURCE[0]}")/../scripts/with-xvfb" \
            -s '-screen 0 1280x1024x24 -nolisten tcp' "$0" "$@"
    fi
}

# Starts a simulated meter on a pseudo-terminal and waits for LINK to name it.
# Sets $! as usual; the caller keeps the pid.
bench_start_meter() {
    "$build/tools/fake_meter" --link "$1" > /dev/null &
    for _ in $(seq 50); do [ -e "$1" ] && return 0; sleep 0.1; done
    echo "fake_meter did not start" >&2
    return 1
}

# One line per thread of PID: tid, name, context switches so far (voluntary,
# involuntary).
bench_thread_switches() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '
            /^Name:/ { $1 = ""; sub(/^ /, ""); name = $0; gsub(/ /, "_", name) }
            /^voluntary_ctxt_switches/ { v = $2 }
            /^nonvoluntary_ctxt_switches/ { n = $2 }
            END { if (name != "") print tid, name, v, n }' "$task/status" 2>/dev/null || true
    done
}

# User + system CPU ticks of PID, every thread.
bench_cpu_ticks() {
    awk '{ print $14 + $15 }' /proc/"$1"/stat
}

# A field of /proc/PID/status in KiB (VmHWM, RssAnon, RssFile ...).
bench_status_kib() {
    awk -v f="$2:" '$1 == f { print $2 }' /proc/"$1"/status
}

# A scratch folder in $work, and $pids, every process the bench starts: both
# gone when the script exits, however it exits.
bench_workspace() {
    work=$(mktemp -d)
    pids=()
    trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null; rm -rf "$work"' EXIT
}

# The app recording a simulated meter (no journal) and, beside it, the bare Qt
# window, both for SECONDS and a margin: their pids in $app and $bare.
bench_start_app_and_bare() {
    bench_start_meter "$work/meter"
    pids+=($!)
    "$build/src/app/orvex" --port "$work/meter" --start --no-journal \
        --quit-after $(($1 + 20)) > /dev/null 2>&1 &
    app=$!
    pids+=($app)
    # The yardstick: a bare Qt window repainting a label 4 times a second.
    "$build/bench/bare_window" --quit-after $(($1 + 20)) > /dev/null 2>&1 &
    bare=$!
    pids+=($bare)
}
