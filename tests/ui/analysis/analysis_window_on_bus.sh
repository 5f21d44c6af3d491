#!/usr/bin/env bash
# The analysis window as a screen reader meets it, on the real accessibility bus:
# under Xvfb, with a session bus and the accessibility bus of its own (at-spi's bus
# launcher and registry), the app opens a recording; the registry must list the
# window as a frame named by its title, and its controls by their names.
# Usage: analysis_window_on_bus.sh APP
set -euo pipefail
app=$1
with_xvfb=$(dirname "$0")/../../../scripts/with-xvfb

if [ -z "${ORVEX_ON_BUS_INSIDE:-}" ]; then
    for tool in dbus-daemon gdbus; do
        command -v "$tool" > /dev/null ||
            { echo "missing $tool (scripts/install-deps installs it)"; exit 1; }
    done
    unset QT_QPA_PLATFORM # a real X server, not the unit tests' offscreen platform
    exec env ORVEX_ON_BUS_INSIDE=1 "$with_xvfb" "$0" "$@"
fi

launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] ||
    { echo "missing at-spi-bus-launcher (at-spi2-core; scripts/install-deps installs it)"; exit 1; }

work=$(mktemp -d)
# The accessibility bus's socket goes under the runtime folder: this run's own.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
finish() {
    kill "${pids[@]}" 2> /dev/null || true
    rm -rf "$work"
}
trap finish EXIT

# The session bus, as a desktop's: Qt asks it where the accessibility bus is.
{
    read -r DBUS_SESSION_BUS_ADDRESS
    read -r bus_pid
} < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS
pids+=("$bus_pid")
"$launcher" --launch-immediately > "$work/launcher.log" 2>&1 &
pids+=($!)
a11y=
for _ in $(seq 100); do
    a11y=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress 2> /dev/null | sed -n "s/^('\(.*\)',)$/\1/p") || true
    [ -n "$a11y" ] && break
    sleep 0.1
done
[ -n "$a11y" ] || { echo "the accessibility bus did not start"; cat "$work/launcher.log"; exit 1; }

{
    echo "Time,Index,Value,Number,Function,Unit"
    for i in 0 1 2 3 4 5; do
        echo "2026-12-04T12:00:0$i.000+01:00,$i,4.20$i,4.20$i,DCV V,V"
    done
} > "$work/run.csv"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$app" --no-journal --open "$work/run.csv" --quit-after 100 > "$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

call() { # BUS_NAME PATH METHOD [ARG...]: one call on the accessibility bus
    gdbus call --address "$a11y" --dest "$1" --object-path "$2" --method "$3" "${@:4}"
}
children() { # BUS_NAME PATH: "bus path" lines
    # gdbus names the type of the first path only: (':1.0', objectpath '/a'), (':1.0', '/b')
    call "$1" "$2" org.a11y.atspi.Accessible.GetChildren |
        grep -o "('[^']*', \(objectpath \)\?'[^']*')" | tr -d "(),'" | sed 's/ objectpath / /'
}
name() {
    call "$1" "$2" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name |
        sed -n "s/^(<'\(.*\)'>,)$/\1/p"
}
role() {
    call "$1" "$2" org.a11y.atspi.Accessible.GetRoleName | sed -n "s/^('\(.*\)',)$/\1/p"
}

# The registry lists each application; an application lists its top-level windows.
title="Analysis – run.csv"
window=
for _ in $(seq 300); do
    while read -r bus path; do
        while read -r wbus wpath; do
            if [ "$(name "$wbus" "$wpath" 2> /dev/null)" = "$title" ]; then
                window="$wbus $wpath"
                break 2
            fi
        done < <(children "$bus" "$path" 2> /dev/null)
    done < <(children org.a11y.atspi.Registry /org/a11y/atspi/accessible/root 2> /dev/null)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2> /dev/null || { echo "the app exited"; cat "$work/app.log"; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no top-level '$title' on the accessibility bus"; cat "$work/app.log"; exit 1; }

read -r wbus wpath <<< "$window"
window_role=$(role "$wbus" "$wpath")
echo "top level: $window_role '$title'"
[ "$window_role" = frame ] || { echo "expected a frame, as a screen reader announces"; exit 1; }

# Every control below it, depth first: role, name, and where it is on the bus.
walk() {
    local bus path
    while read -r bus path; do
        printf '%s\t%s\t%s %s\n' "$(role "$bus" "$path")" "$(name "$bus" "$path")" "$bus" "$path"
        walk "$bus" "$path"
    done < <(children "$1" "$2")
}
walk "$wbus" "$wpath" > "$work/controls"
cut -f1,2 "$work/controls" | sed 's/^/  /'
has() { cut -f1,2 "$work/controls" | grep -qxF "$1"; }

status=0
# A control is found by its role and name; one without a name is a bare "button".
for control in "push button	Fit all (Home)" "push button	Copy readout" \
    "push button	Export the view as PNG" "push button	Export the view as SVG" \
    "push button	Export the span as CSV" "push button	Cancel reading" \
    "progress bar	Reading the file" "filler	Plot" "filler	Overview"; do
    has "$control" || { echo "missing: $control"; status=1; }
done
for r in "push button" "combo box" "progress bar" "check box" "text" "slider" "spin button"; do
    if has "$r	"; then
        echo "a $r without a name"
        status=1
    fi
done
# On this bus a combo box's name is its current text; what it chooses comes from
# the label it is labelled by (relation 2), as a screen reader says it.
read -r cbus cpath < <(awk -F'\t' '$1 == "combo box" { print $3; exit }' "$work/controls") || true
labels=$(call "$cbus" "$cpath" org.a11y.atspi.Accessible.GetRelationSet |
    grep -o "uint32 2, \[[^]]*\]" | grep -o "'/org/a11y[^']*'" | tr -d "'" || true)
labelled=
for label in $labels; do
    [ "$(name "$cbus" "$label")" = "Function:" ] && labelled=1
done
[ -n "$labelled" ] || { echo "the combo box is not labelled by 'Function:'"; status=1; }
exit "$status"
