#!/bin/bash
# The idle cost of the control window: the shell and its web engine helpers (no core, no
# overlay) over a span of seconds, first with Home shown, then with the window minimised,
# as a share of one core. Targets: under 1 % shown, under 0.3 % minimised.
# OMBRIK_IDLE_PANEL=1 opens the overlay panel at start, as a fresh install does (targets
# then: under 1.5 % shown, under 0.6 % minimised).
# OMBRIK_IDLE_CORE=1 starts the shell with its core, as installed, and counts the short
# runs the shell waits for (the updater's, the tools'); the core's own process is left
# out of the shell's figure (targets then: under 0.5 % shown, under 0.1 % minimised); the
# core's update feed answers with nothing newer unless OMBRIK_IDLE_OFFLINE=1 (below).
# Usage: bench/rest/home_idle.sh [build folder] [seconds]; OMBRIK_PERF=1 also records a
# profile of each span (perf record -g over the tree) and prints its top entries;
# OMBRIK_THREADS=1 prints each span's CPU split by process and thread (less swayed by the
# machine's load than the total). OMBRIK_BRIDGE_FLOOR=1 then ends the shell and measures
# bench_bridge_floor over the same seconds: a bare window whose page only asks a fixed
# question through the web channel every 250 ms, as the overlay panel polls
# (OMBRIK_BRIDGE_MS sets another interval).
set -eu
build=${1:-build}
seconds=${2:-60}
source "$(dirname "$0")/private_display.sh"
source "$(dirname "$0")/cpu_span.sh"
bench_name=home_idle
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

app="$work/app"
mkdir -p "$app/settings"
cat >"$app/settings/settings.json" <<'JSON'
{ "schema_version": 1,
  "shell": { "relative_enabled": false, "standings_enabled": false, "fuel_enabled": false,
             "flag_enabled": false, "trackmap_enabled": false, "panel_at_start": PANEL },
  "theme": { "setup_v1_done": true, "language": "en" } }
JSON
panel=false
[ "${OMBRIK_IDLE_PANEL:-0}" = 1 ] && panel=true
sed -i "s/PANEL/$panel/" "$app/settings/settings.json"
if [ "${OMBRIK_IDLE_CORE:-0}" = 1 ]; then
  with_core=1
  count_reaped=1
  # A port of its own: another core on the machine does not answer for this one.
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  sed -i "s/\"theme\": {/\"core\": { \"port\": $port },\n  \"theme\": {/" "$app/settings/settings.json"
  # The stand-in core's update feed answers with nothing newer, as an install online with no
  # update sees it. OMBRIK_IDLE_OFFLINE=1 leaves the feed out: every check then fails and is
  # tried again two minutes later (a check and a status read, two short runs), as offline.
  if [ "${OMBRIK_IDLE_OFFLINE:-0}" != 1 ]; then
    mkdir -p "$app/updater"
    echo '{ "beta": { "version": "0.0.1" }, "stable": { "version": "0.0.1" } }' >"$app/updater/feed.json"
  fi
fi
start_shell
sleep 10 # the page loads and the first polls settle
if [ "${with_core:-0}" = 1 ]; then
  for _ in $(seq 1 600); do
    for c in $(cat /proc/"$shell"/task/*/children 2>/dev/null); do
      [ "$(cat /proc/"$c"/comm 2>/dev/null)" = ombrik-core ] && skip_pid=$c
    done
    [ -n "${skip_pid:-}" ] && break
    sleep 0.1
  done
  [ -n "${skip_pid:-}" ] || { echo "the shell started no core" >&2; exit 1; }
  sleep 10 # the core's first answers and the updater's start-up check end
fi

span shown
# Looked up again: under load the window may be made anew while the page settles.
win=$(xdotool search --name '^Ombrik Beta' 2>/dev/null | tail -n1 || true)
xdotool windowminimize "$win"
sleep 3
span minimised

if [ "${OMBRIK_BRIDGE_FLOOR:-0}" = 1 ]; then
  stop_shell
  "$build/bin/bench_bridge_floor" "${OMBRIK_BRIDGE_MS:-250}" >"$work/bridge_floor.out" 2>/dev/null &
  shell=$!
  pids+=($shell)
  for _ in $(seq 1 3000); do grep -q '^loaded 1' "$work/bridge_floor.out" 2>/dev/null && break; sleep 0.1; done
  grep -q '^loaded 1' "$work/bridge_floor.out" || { echo "the bridge floor did not load" >&2; exit 1; }
  sleep 10
  span "bridge floor"
fi
