#!/bin/sh
# The shell's own processor use while idle with five running children, over a minute.
# Target: under 1 % of one core. Usage: bench/rest/idle_cpu.sh [build folder] [seconds]
set -eu
build=${1:-build}
seconds=${2:-60}
exe="$build/bin/bench_supervisor_idle"
[ -x "$exe" ] || { echo "build with -DOMBRIK_BUILD_BENCH=ON first: $exe is missing" >&2; exit 2; }
line=$("$exe" "$seconds")
echo "$line"
pct=$(echo "$line" | sed -n 's/.*cpu_pct_of_one_core=\([0-9.]*\).*/\1/p')
awk -v p="$pct" 'BEGIN { if (p + 0 < 1.0) { print "ok: under 1 % of one core"; exit 0 } print "over target: 1 % of one core"; exit 1 }'
