#!/usr/bin/env bash
# A real window under Xvfb: the app starts on its demo meter, its window appears at
# its fixed size, a screenshot is taken, and the app survives a click on Start.
# Usage: smoke_window.sh APP OUTDIR
set -euo pipefail
app=$1
out=$2
mkdir -p "$out"
with_xvfb=$(dirname "$0")/../../../scripts/with-xvfb
for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps installs it)"; exit 1; }
done

# The window must use a real X server, not the offscreen platform of the unit tests.
unset QT_QPA_PLATFORM
export APP="$app" OUT="$out"

# The server picks its own free display and answers before the app starts.
"$with_xvfb" -s "-screen 0 1280x1024x24" bash -euo pipefail -c '
    "$APP" --demo --no-journal >"$OUT/app.log" 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT

    win=""
    for _ in $(seq 1 100); do
        win=$(xdotool search --name "^TAVRIN$" 2>/dev/null | head -n 1 || true)
        [ -n "$win" ] && break
        kill -0 $pid 2>/dev/null || { echo "app exited early"; cat "$OUT/app.log"; exit 1; }
        sleep 0.1
    done
    [ -n "$win" ] || { echo "no window titled TAVRIN"; cat "$OUT/app.log"; exit 1; }
    sleep 0.5

    eval "$(xdotool getwindowgeometry --shell "$win")"
    echo "window $WIDTH x $HEIGHT at $X,$Y"
    [ "$WIDTH" = 930 ] && [ "$HEIGHT" = 580 ] || { echo "expected 930 x 580"; exit 1; }
    import -window root "$OUT/before-start.png"

    # Start sits at the bottom left of the front panel, right of the 409-pixel dial column,
    # just above the status bar.
    xdotool mousemove --window "$win" 465 519 click 1
    sleep 3
    kill -0 $pid || { echo "app died after Start"; cat "$OUT/app.log"; exit 1; }
    import -window root "$OUT/after-start.png"

    # Recording shows on the front panel (display and boxes); the clock alone must not count.
    panel="500x230+$((X + 420))+$((Y + 300))"
    convert "$OUT/before-start.png" -crop "$panel" +repage "$OUT/panel-before.png"
    convert "$OUT/after-start.png" -crop "$panel" +repage "$OUT/panel-after.png"
    changed=$(compare -metric AE "$OUT/panel-before.png" "$OUT/panel-after.png" null: 2>&1 || true)
    echo "front panel pixels changed after Start: $changed"
    [ "${changed%% *}" != 0 ] || { echo "the front panel did not change: Start was not pressed"; exit 1; }
    echo "smoke ok"
'
