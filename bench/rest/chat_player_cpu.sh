#!/bin/bash
# The control window's chat player: the shell and its web engine helpers with Home shown,
# a chat channel set and beeps on (played into a private PulseAudio null sink when
# pulseaudio is installed), first while no chat arrives (the player polls and finds
# nothing), then with a chat message every 100 ms from the stand-in core, as a share of
# one core. The core runs beside the shell and is not counted. In the same run, first, the
# same Home with no channel set, then with the channel set but beeps off (the player idle;
# the alert sound process a channel starts already runs): what the player adds is each
# span's control window less that one's. Targets, for what the player adds: under 1 %
# without messages, under 3 % with them.
# Usage: bench/rest/chat_player_cpu.sh [build folder] [seconds]; OMBRIK_PERF and
# OMBRIK_THREADS as for bench/rest/home_idle.sh.
set -eu
build=${1:-build}
seconds=${2:-60}
source "$(dirname "$0")/private_display.sh"
source "$(dirname "$0")/cpu_span.sh"
source "$(dirname "$0")/stand_in.sh"
bench_name=chat_player
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
start_null_sink bench_null || true

app="$work/app"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$app/settings"
# The settings with the chat section given.
settings() {
  cat >"$app/settings/settings.json" <<JSON
{ "schema_version": 1,
  "shell": { "relative_enabled": false, "standings_enabled": false, "fuel_enabled": false,
             "flag_enabled": false, "trackmap_enabled": false, "panel_at_start": false },
  "core": { "port": $port },
  "chat": $1,
  "theme": { "setup_v1_done": true, "language": "en" } }
JSON
}
# A message every 100 ms for the whole last span and its warm-up, with room for the slow
# thread lists of OMBRIK_THREADS on a busy machine: a script that ran out mid-span would
# measure silence.
awk -v n=$(((2 * seconds + 180) * 10)) 'BEGIN {
  for (i = 1; i <= n; i++)
    printf "{\"at_s\":%.1f,\"message\":{\"platform\":\"youtube\",\"user\":\"Ana\",\"kind\":\"chat\",\"text\":\"nice pass %d\"}}\n", i / 10, i
}' >"$work/chat-script.jsonl"

start_core
settings '{ "sound": { "beep_on": true } }'
start_shell
sleep 10 # the page loads and settles
span chat_off
rest=$span_own_pct
stop_shell

settings '{ "youtube": { "handle": "OmbrikDemo" }, "sound": { "beep_on": false } }'
start_shell
sleep 10 # the page loads and settles
span beeps_off
idle=$span_own_pct
# The player reads its settings every second: beeps on wake it without a restart.
settings '{ "youtube": { "handle": "OmbrikDemo" }, "sound": { "beep_on": true } }'
wait_line "$app/logs/shell.log" 'chat sound: beeps on' ', active: '
sleep 5
span no_messages
quiet=$span_own_pct
# A core that starts over with the chat: the player takes its place, then beeps.
start_core --chat-script="$work/chat-script.jsonl"
sleep 10
span message_every_100ms
# The beeps were heard: a stream of the shell's stays open on the sink while they play.
echo "$bench_name sound streams on the sink: $(pactl list sink-inputs short 2>/dev/null | wc -l)"
for base in "chat_off $rest" "beeps_off $idle"; do
  awk -v r="${base#* }" -v n="${base% *}" -v q="$quiet" -v m="$span_own_pct" -v b="$bench_name" \
    'BEGIN { printf "%s added: %.2f without messages, %.2f with a message every 100 ms (the control window over %s)\n", b, q - r, m - r, n }'
done
