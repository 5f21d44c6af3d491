#!/usr/bin/env bash
# orvex-record at 4 frames/s (the demo meter's performance), 120 samples a minute,
# without and with --mqtt to a local mosquitto: CPU and peak RSS side by side.
# Goal: --mqtt costs at most 0.1 % of a core and 2 MB.
# Usage: bench/mqtt_load.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
dir=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$dir/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
persistence false
user $(id -un)
CONF
/usr/sbin/mosquitto -c "$dir/mosquitto.conf" >"$dir/broker.log" 2>&1 &
broker=$!
trap 'kill $broker 2>/dev/null; wait $broker 2>/dev/null; rm -rf "$dir"' EXIT
sleep 1

echo "== without --mqtt"
"$build/bench/bench_record_load" "$seconds"
echo "== with --mqtt mqtt://127.0.0.1:$port"
"$build/bench/bench_record_load" "$seconds" "$build/tools/orvex_record/orvex-record" \
    --mqtt "mqtt://127.0.0.1:$port" --meter-id bench
