#!/bin/bash
# How often each page asks its process something through the page bridge while nothing
# changes: the shell as installed (Home shown, the overlay panel open, no core) with one
# overlay (the Relative), the alert sound process (a Twitch channel set) and the Ask the
# Engineer window (its switch on), each process counting its pages' asks
# (OMBRIK_ASK_COUNT) over a span shown, then over a span with the control window
# minimised. Prints one line per process and page: asks a second, and by command.
# Target: no asks but the pages' slow safety nets.
# Usage: bench/rest/page_asks.sh [build folder] [seconds]
set -eu
build=${1:-build}
seconds=${2:-30}
source "$(dirname "$0")/private_display.sh"
source "$(dirname "$0")/cpu_span.sh"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)

# Lines every 5 s, so a span holds whole lines on either side of its edges.
export OMBRIK_ASK_COUNT=5
app="$work/app"
mkdir -p "$app/settings" "$app/engineer"
echo '{"on": true}' >"$app/engineer/flag.json"
cat >"$app/settings/settings.json" <<'JSON'
{ "schema_version": 1,
  "shell": { "relative_enabled": true, "standings_enabled": false, "fuel_enabled": false,
             "flag_enabled": false, "trackmap_enabled": false, "chat_enabled": false,
             "alerts_enabled": true, "ask_engineer_enabled": true, "panel_at_start": true },
  "chat": { "twitch": { "handle": "ombrik" }, "sound": { "beep_on": false } },
  "theme": { "setup_v1_done": true, "language": "en" } }
JSON
start_shell
for name in relative alerts ask_engineer; do
  for _ in $(seq 1 1200); do [ -e "$app/logs/overlay-$name.log" ] && break; sleep 0.1; done
  [ -e "$app/logs/overlay-$name.log" ] || echo "page_asks: the $name process did not start" >&2
done
sleep 20 # the pages load and their first asks settle

# The asks of the lines written within [from, to] (unix ms), a second, per process and page.
rates() {
  python3 - "$app/logs" "$1" "$2" "$3" <<'PY'
import glob, json, os, sys
logs, start, end, span = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
pages = {}
for path in sorted(glob.glob(os.path.join(logs, '*.log'))):
    proc = os.path.basename(path)[:-4]
    for line in open(path, errors='replace'):
        if '"page_asks"' not in line: continue
        try: e = json.loads(line)
        except ValueError: continue
        if not start < e['ts'] <= end: continue
        p = pages.setdefault((proc, e['page']), [0, 0, {}])
        p[0] += e['asks']; p[1] += e['ms']
        for item in e.get('commands', '').split():
            name, n = item.rsplit('=', 1)
            p[2][name] = p[2].get(name, 0) + int(n)
if not pages:
    print(f'page_asks {span}: no page_asks lines (is the counter built in?)')
total = 0.0
for (proc, page), (asks, ms, by) in sorted(pages.items()):
    rate = 1000 * asks / ms if ms else 0.0
    total += rate
    what = ', '.join(f'{k} {1000 * v / ms:.2f}' for k, v in sorted(by.items(), key=lambda kv: -kv[1]))
    who = proc if page == proc else f'{proc}/{page}'
    print(f'page_asks {span}: {who}: {rate:.2f} asks/s over {ms / 1000:.0f} s' + (f' ({what})' if what else ''))
print(f'page_asks {span}: all pages {total:.2f} asks/s (load average {os.getloadavg()[0]:.1f})')
PY
}
now_ms() { date +%s%3N; }

from=$(now_ms)
sleep "$seconds"
rates "$from" "$(now_ms)" shown

win=$(xdotool search --name '^Ombrik Beta' 2>/dev/null | tail -n1 || true)
xdotool windowminimize "$win"
sleep 5
from=$(now_ms)
sleep "$seconds"
rates "$from" "$(now_ms)" minimised
