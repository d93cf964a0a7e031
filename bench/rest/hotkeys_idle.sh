#!/bin/bash
# The shell's idle cost with all 35 keys set against none: the shell process alone (its
# threads, the hotkey and action threads among them; no core, no overlay) over a span
# of seconds each, as a share of one core. Target: the two within 0.1 % of a core.
# A third run binds a joystick button, a controller button and a MIDI note among the
# keys, so the joystick poll and the input listener run too (target: under 1 %).
# Usage: bench/rest/hotkeys_idle.sh [build folder] [seconds]
set -eu
build=${1:-build}
seconds=${2:-60}
source "$(dirname "$0")/private_display.sh"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
hz=$(getconf CLK_TCK)

actions="toggle_relative toggle_standings toggle_fuel toggle_flag toggle_chat toggle_delta toggle_battle toggle_wind
toggle_telemetry relative_scroll_down relative_scroll_up relative_scroll_reset panel overlay_next overlay_prev
overlay_toggle_selected ask_engineer standings_scroll_down standings_scroll_up standings_scroll_reset toggle_pitdash
pitdash_view pitdash_next pitdash_prev pitdash_inc pitdash_dec pitdash_toggle pitdash_use_finish pitdash_clear"

# One run of the shell; $1: "keys", "devices" or "none".
run() {
  local what=$1 app="$work/app-$1" keys="" n=0 hk k
  mkdir -p "$app/settings" "$app/engineer"
  echo '{"on": true}' >"$app/engineer/flag.json"
  if [ "$what" != none ]; then
    for a in $actions; do
      n=$((n + 1))
      k="Ctrl+Alt+F$(( n % 24 + 1 ))"
      if [ "$what" = devices ]; then
        case $a in
          toggle_relative) k="Joy1 Button3" ;;
          toggle_standings) k="Box [hid:16d0:0f3a:b12]" ;;
          toggle_fuel) k="Pad [midi:12345678:n36]" ;;
        esac
      fi
      keys="$keys\"$a\": \"$k\","
    done
    keys="{${keys%,}}"
    hk='"hotkey_hide_all": "Ctrl+Shift+H", "hotkey_move_all": "Ctrl+Shift+M", "hotkey_iracing_ui": "Ctrl+Shift+U",
        "hotkey_delta_cycle": "Ctrl+Shift+D", "hotkey_telemetry_view": "Ctrl+Shift+G", "hotkey_alerts_mute": "Shift+K"'
  else
    keys='{}'
    hk='"hotkey_hide_all": "", "hotkey_move_all": "", "hotkey_iracing_ui": "", "hotkey_delta_cycle": "",
        "hotkey_telemetry_view": "", "hotkey_alerts_mute": ""'
  fi
  cat >"$app/settings/settings.json" <<JSON
{ "schema_version": 1,
  "shell": { "relative_enabled": false, "standings_enabled": false, "fuel_enabled": false,
             "flag_enabled": false, "trackmap_enabled": false, "panel_at_start": false,
             $hk, "action_keys": $keys },
  "theme": { "setup_v1_done": true, "language": "en" } }
JSON
  "$exe" --app-dir "$app" --no-core >/dev/null 2>&1 &
  local shell=$!
  for _ in $(seq 1 600); do grep -q '"ev":"hotkeys"' "$app/logs/shell.log" 2>/dev/null && break; sleep 0.1; done
  sleep 15 # the page loads and the first polls settle
  local a b
  a=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' /proc/$shell/stat)
  sleep "$seconds"
  b=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' /proc/$shell/stat)
  kill "$shell"
  wait "$shell" 2>/dev/null || true
  awk -v d=$((b - a)) -v hz="$hz" -v s="$seconds" -v n="$what" -v load="$(cut -d' ' -f1 /proc/loadavg)" \
    'BEGIN { printf "hotkeys_idle %s: shell_cpu_pct_of_one_core=%.3f over %d s (load average %s)\n", n, 100 * d / hz / s, s, load }'
}

run keys
run devices
run none
