#!/bin/bash
# What in-app updates cost with Home open: the CPU of the shell's process tree (the web
# engine's helpers, the stand-in core, and the core's tool runs, counted also once they
# have ended) over a span, updates on against off (beta.json beside a copy of the program),
# the core's feed offering the next version. Target: under 1 % of one core more.
# Three runs of each, taken in turn, then the medians, each with the load average.
# Usage: bench/rest/updates_cpu.sh [build folder] [seconds]
set -eu
build=${1:-build}
seconds=${2:-60}
source "$(dirname "$0")/private_display.sh"
source "$(dirname "$0")/cpu_span.sh"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

# A copy of the program per mode, with the roles' library and the core beside it.
for mode in on off; do
  prog="$work/prog-$mode"
  mkdir -p "$prog"
  cp "$exe" "$prog/ombrik"
  ln -s "$(realpath "$build/bin/libombrik-roles.so")" "$prog/libombrik-roles.so"
  ln -s "$(realpath "$build/bin/core")" "$prog/core"
done
echo '{"inapp_updates":false}' >"$work/prog-off/beta.json"

# The tool runs of the core end between readings: their time counts too.
count_reaped=1

# One run: a fresh application folder, Home shown, a span measured; prints the share of one core.
run_once() {
  local mode=$1 n=$2
  app="$work/app-$mode-$n"
  mkdir -p "$app/settings" "$app/updater"
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$app/settings/settings.json" <<JSON
{ "schema_version": 1,
  "shell": { "relative_enabled": false, "standings_enabled": false, "fuel_enabled": false,
             "flag_enabled": false, "trackmap_enabled": false, "panel_at_start": false },
  "theme": { "setup_v1_done": true, "language": "en" },
  "core": { "port": $port } }
JSON
  echo '{"beta":{"version":"0.0.168","required":false,"notes_en":"n","notes_es":"n","download_ms":1000}}' \
    >"$app/updater/feed.json"
  "$work/prog-$mode/ombrik" --app-dir "$app" >/dev/null 2>&1 &
  shell=$!
  pids+=($shell)
  win=
  for _ in $(seq 1 3000); do
    win=$(xdotool search --name '^Ombrik Beta' 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "no control window" >&2; exit 1; }
  sleep 15 # the page loads, its first check and download end, the polls settle
  local a b
  a=$(ticks)
  sleep "$seconds"
  b=$(ticks)
  local left
  left=$(tree "$shell")
  kill "$shell" 2>/dev/null || true
  for _ in $(seq 1 600); do kill -0 "$shell" 2>/dev/null || break; sleep 0.1; done
  for p in $left; do kill "$p" 2>/dev/null || true; done
  wait "$shell" 2>/dev/null || true
  awk -v d=$((b - a)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f\n", 100 * d / hz / s }'
}

declare -A got
for n in 1 2 3; do
  for mode in on off; do
    pct=$(run_once "$mode" "$n")
    load=$(cut -d' ' -f1 /proc/loadavg)
    echo "updates_cpu updates $mode run $n: cpu_pct_of_one_core=$pct over $seconds s (load average $load)"
    got[$mode]="${got[$mode]:-} $pct"
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | sed -n 2p; }
on=$(median "${got[on]}")
off=$(median "${got[off]}")
echo "updates_cpu medians: on $on %, off $off %, more $(awk -v a="$on" -v b="$off" 'BEGIN { printf "%.2f", a - b }') % of one core (target under 1) (load average $(cut -d' ' -f1 /proc/loadavg))"
