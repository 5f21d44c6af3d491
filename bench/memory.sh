#!/usr/bin/env bash
# The app's memory after SECONDS of recording a meter that sends 4 frames a second
# at 120 samples a minute, in a real window under Xvfb, beside a bare Qt window of
# the same size (bench/bare_window) running as long: peak RSS and the anonymous
# memory (heap, stacks, pictures) of each, and the difference. Then the app's
# largest mappings, to say where its megabytes are.
#
# Usage: bench/memory.sh [BUILD_DIR] [SECONDS]   (defaults: build 60)
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-60}
. "$(dirname "$0")/lib.sh"
bench_in_display "$@"

bench_workspace
bench_start_app_and_bare "$seconds"

sleep "$seconds"
figures() {
    awk -v name="$2" -v hwm="$(bench_status_kib "$1" VmHWM)" -v anon="$(bench_status_kib "$1" RssAnon)" \
        'BEGIN { printf "  %-12s peak RSS %6.1f MB, anonymous %5.1f MB\n", name, hwm / 1024, anon / 1024 }'
}
echo "after $seconds s recording, ${QT_QPA_PLATFORM} platform:"
figures "$app" app
figures "$bare" "bare window"
awk -v a="$(bench_status_kib "$app" VmHWM)" -v b="$(bench_status_kib "$bare" VmHWM)" \
    -v aa="$(bench_status_kib "$app" RssAnon)" -v ba="$(bench_status_kib "$bare" RssAnon)" \
    'BEGIN { printf "  app - bare:  peak RSS %+6.1f MB, anonymous %+5.1f MB\n", (a - b) / 1024, (aa - ba) / 1024 }'

# Resident memory by mapping: what the app holds that the bare window does not.
by_mapping() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "" ? "[anonymous]" : $6); sub(/.*\//, "", name) }
         /^Rss:/ { rss[name] += $2 }
         END { for (n in rss) print n, rss[n] }' /proc/"$1"/smaps
}
by_mapping "$app" | sort > "$work/app.map"
by_mapping "$bare" | sort > "$work/bare.map"
echo "  the app's resident memory beyond the bare window's, by mapping (KiB):"
join -a 1 -e 0 -o 0,1.2,2.2 "$work/app.map" "$work/bare.map" |
    awk '{ d = $2 - $3; if (d >= 200) printf "    %-32s %6d\n", $1, d }' | sort -k2 -rn | head -15
