#!/bin/bash
# The `alerts` process (the hidden alert-sound player and the user's alert box) under the
# shell, with a Twitch channel set and its sound on a private PulseAudio null sink:
#   - its CPU (the process and its web engine helpers) over `seconds`, the box closed,
#     then open on a loopback page, as a share of one core (target under 0.5 % closed);
#   - the memory the open box adds: the PSS of the process tree, open less closed
#     (target under 100 MB);
#   - a chat event to its sound: raids from the stand-in core every 5 s, each timed from
#     when the core holds it to the first loud sample on the sink's monitor (target: the
#     median under 1.5 s).
# The core runs beside the shell and is not counted.
# Usage: bench/rest/alerts.sh [build folder] [seconds] [raids]; OMBRIK_PERF and OMBRIK_THREADS
# as for bench/rest/home_idle.sh; ALERTS_CLOSED_ONLY=1 ends after the span with the box closed.
set -eu
build=${1:-build}
seconds=${2:-60}
raids=${3:-12}
source "$(dirname "$0")/private_display.sh"
source "$(dirname "$0")/cpu_span.sh"
source "$(dirname "$0")/stand_in.sh"
bench_name=alerts
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
start_null_sink bench_null || { echo "pulseaudio is needed" >&2; exit 2; }

# The stream-alert service's page, idle as such a page is between alerts.
mkdir -p "$work/www"
echo '<!doctype html><title>Alerts</title><p>waiting for alerts</p>' >"$work/www/index.html"
www_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$www_port" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
pids+=($!)

app="$work/app"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$app/settings"
write_settings() {
  cat >"$app/settings/settings.json" <<JSON
{ "schema_version": 1,
  "shell": { "relative_enabled": false, "standings_enabled": false, "fuel_enabled": false,
             "flag_enabled": false, "trackmap_enabled": false, "chat_enabled": false,
             "alerts_enabled": true, "panel_at_start": false },
  "core": { "port": $port },
  "chat": { "twitch": { "handle": "ombrik" }, "sound": { "beep_on": false },
            "alerts": { "alert_box_url": "$1" } },
  "theme": { "setup_v1_done": true, "language": "en" } }
JSON
}
write_settings ""
awk -v n="$raids" 'BEGIN {
  for (i = 0; i < n; i++)
    printf "{\"at_s\":%d,\"message\":{\"platform\":\"twitch\",\"user\":\"Raider\",\"kind\":\"raid\",\"text\":\"raiding\"}}\n", 15 + 5 * i
}' >"$work/raids.jsonl"

start_core
start_shell
wait_line "$app/logs/shell.log" '"ev":"spawn"' '"name":"alerts"'
alerts_pid=$(grep '"ev":"spawn"' "$app/logs/shell.log" | grep '"name":"alerts"' | tail -n1 | sed 's/.*"pid":\([0-9]*\).*/\1/')
measure_pid=$alerts_pid
wait_line "$app/logs/overlay-alerts.log" 'alerts: sounds on'
sleep 10 # the page settles

pss_mb() {
  local sum=0
  for p in $(tree "$measure_pid"); do
    sum=$((sum + $(awk '/^Pss:/ { print $2 }' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)))
  done
  awk -v k="$sum" 'BEGIN { printf "%.1f", k / 1024 }'
}

span box_closed
[ "${ALERTS_CLOSED_ONLY:-0}" = 1 ] && exit 0
closed_mb=$(pss_mb)
write_settings "http://127.0.0.1:$www_port/"
wait_line "$app/logs/overlay-alerts.log" '"ev":"alert_box"' '"state":"connected"'
sleep 10 # the box's engine settles
span box_open
open_mb=$(pss_mb)
echo "$bench_name memory: pss_mb closed=$closed_mb open=$open_mb box_adds=$(awk -v a="$open_mb" -v b="$closed_mb" 'BEGIN { printf "%.1f", a - b }') (load average $(cut -d' ' -f1 /proc/loadavg))"

# Raids from a core that starts over, heard on the sink's monitor; each is timed from
# the core's start line plus its script time (the core counts from a moment later, so the
# figure is if anything too long).
write_settings ""
parec --raw --format=s16le --channels=1 --rate=44100 --latency-msec=10 -d bench_null.monitor "$work/heard.raw" &
pids+=($!)
start_core --chat-script="$work/raids.jsonl"
wait_line "$app/logs/core.log" '"ev":"core_start"' '"mode"'
# The size is read before the clock, so a reading never makes the recording look older
# than it is; the least lag of many is the recording's start.
python3 - "$work/heard.raw" "$work/anchors" $((15 + 5 * raids + 5)) <<'PY'
import os, sys, time
raw, anchors, span = sys.argv[1], sys.argv[2], float(sys.argv[3])
end = time.time() + span
with open(anchors, 'w') as f:
    while time.time() < end:
        try:
            size = os.stat(raw).st_size
        except OSError:
            size = 0
        f.write('%d %d\n' % (time.time() * 1000, size))
        time.sleep(0.2)
PY
core_ms=$(grep '"ev":"core_start"' "$app/logs/core.log" | tail -n1 | sed 's/.*"ts":\([0-9]*\).*/\1/')
python3 - "$work/heard.raw" "$work/anchors" "$core_ms" "$raids" "$bench_name" <<'PY'
import array, statistics, sys
raw, anchors, core_ms, raids, name = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
rate = 44100
x = array.array('h', open(raw, 'rb').read())
start = min(t - (size // 2) * 1000 / rate for t, size in (map(int, l.split()) for l in open(anchors)) if size > 0)
lat = []
for i in range(raids):
    due = core_ms + (15 + 5 * i) * 1000
    first = int((due - start) * rate / 1000)
    for k in range(max(0, first), min(len(x), first + 5 * rate)):
        if abs(x[k]) > 1000:
            lat.append((start + k * 1000 / rate - due) / 1000)
            break
load = open('/proc/loadavg').read().split()[0]
if lat:
    print('%s event_to_sound: median_s=%.2f min_s=%.2f max_s=%.2f heard %d of %d (load average %s)' %
          (name, statistics.median(lat), min(lat), max(lat), len(lat), raids, load))
else:
    print('%s event_to_sound: none heard of %d (load average %s)' % (name, raids, load))
PY
