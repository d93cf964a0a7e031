# Sourced by the control window's CPU benchmarks: the CPU of the shell's process tree
# over `seconds`, as a share of one core, printed as "<bench_name> <span>: ...".
# Needs: exe, app, pids (private_display.sh), seconds, bench_name; `measure_pid` counts
# that process's tree instead of the shell's. OMBRIK_PERF=1 also
# records a profile of each span; OMBRIK_THREADS=1 prints its CPU split by process and thread.

# Starts the shell on $app without a core (its pid in `shell`) and waits for the control
# window (its id in `win`). With with_core=1 the shell starts its core as it does when
# installed.
start_shell() {
  [ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
  local no_core=--no-core
  [ "${with_core:-0}" = 1 ] && no_core=
  "$exe" --app-dir "$app" $no_core >/dev/null 2>&1 &
  shell=$!
  pids+=($shell)
  win=
  # Up to five minutes: a busy machine starts the engine slowly.
  for _ in $(seq 1 3000); do
    win=$(xdotool search --name '^Ombrik Beta' 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "no control window" >&2; exit 1; }
}

# Ends the shell started by start_shell and waits until its window is gone.
stop_shell() {
  kill "$shell" 2>/dev/null || true
  wait "$shell" 2>/dev/null || true
  for _ in $(seq 1 300); do
    [ -z "$(xdotool search --name '^Ombrik Beta' 2>/dev/null || true)" ] && break
    sleep 0.1
  done
}

# The value of a process's command-line option, or nothing.
option_of() { tr '\0' '\n' </proc/"$1"/cmdline 2>/dev/null | sed -n "/^$2\$/{n;p;q}; s/^$2=//p" | head -n1; }
# Every process under the shell (the web engine's helpers are its children); with
# `own`, only the control window's: overlay processes and their helpers are left out.
# The process `skip_pid` names (the core, when it is measured apart) and its own children
# are left out too.
tree() {
  local all=("$1") queue=("$1")
  while [ ${#queue[@]} -gt 0 ]; do
    local p=${queue[0]}
    queue=("${queue[@]:1}")
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do
      [ "$c" = "${skip_pid:-}" ] && continue
      [ "${2:-}" = own ] && [ -n "$(option_of "$c" --overlay)" ] && continue
      all+=("$c")
      queue+=("$c")
    done
  done
  echo "${all[@]}"
}
# utime + stime of those processes, in clock ticks; with count_reaped=1 also those of the
# ended children each has waited for (short tool runs that end between two readings).
ticks() {
  local sum=0 fields='$12 + $13'
  [ "${count_reaped:-0}" = 1 ] && fields='$12 + $13 + $14 + $15'
  for p in $(tree "${measure_pid:-$shell}" "${1:-}"); do
    local t
    t=$(awk '{ sub(/^.*\) /, ""); print '"$fields"' }' /proc/"$p"/stat 2>/dev/null || echo 0)
    sum=$((sum + t))
  done
  echo "$sum"
}

# Whose a process is: its own overlay name, the nearest overlay's above it, or shell.
owner_of() {
  local p=$1
  while [ "$p" != "$shell" ] && [ "$p" -gt 1 ]; do
    local name
    name=$(option_of "$p" --overlay)
    [ -n "$name" ] && { echo "$name"; return; }
    p=$(awk '{ sub(/^.*\) /, ""); print $2 }' /proc/"$p"/stat 2>/dev/null || echo 1)
  done
  echo shell
}

# One line per thread of the tree: pid, kind (whose, then the engine's --type or main),
# thread name, the nanoseconds it ran and how many times it went to sleep.
threads() {
  for p in $(tree "${measure_pid:-$shell}"); do
    local kind
    kind=$(option_of "$p" --type)
    kind=$(owner_of "$p")/${kind:-main}
    for t in /proc/"$p"/task/*; do
      local comm ns sleeps
      comm=$(tr ' ' '_' <"$t/comm" 2>/dev/null) || continue
      ns=$(cut -d' ' -f1 "$t/schedstat" 2>/dev/null) || continue
      sleeps=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null) || continue
      echo "$p $kind ${t##*/} $comm $ns ${sleeps:-0}"
    done
  done
}
# The threads that ran between two `threads` lists, as a share of one core, busiest
# first, with their wake-ups a second (a count the machine's load does not sway), and
# the sum of each owner's ("all of shell").
thread_split() {
  awk -v s="$3" 'NR == FNR { was[$3] = $5; slept[$3] = $6; next }
    { k = $2 ":" $1 " " $4; d[k] += $5 - was[$3]; w[k] += $6 - slept[$3]
      o = "all of " substr($2, 1, index($2, "/") - 1); d[o] += $5 - was[$3]; w[o] += $6 - slept[$3] }
    END { for (k in d) if (d[k] > 0) printf "  %6.3f %%  %6.1f wakes/s  %s\n", 100 * d[k] / 1e9 / s, w[k] / s, k }' "$1" "$2" |
    sort -rn | head -n 25
}

hz=$(getconf CLK_TCK)
span() {
  local name=$1 prof=
  if [ "${OMBRIK_PERF:-0}" = 1 ]; then
    perf record -q -g -o "$work/$name.data" -p "$(tree "${measure_pid:-$shell}" | tr ' ' ',')" -- sleep "$seconds" >/dev/null 2>&1 &
    prof=$!
  fi
  local a b own_a own_b at=()
  # Each list is read over a while on a busy machine: its threads' span is taken from
  # the middle of one reading to the middle of the other.
  if [ "${OMBRIK_THREADS:-0}" = 1 ]; then at+=("$(date +%s.%N)"); threads >"$work/$name.before"; at+=("$(date +%s.%N)"); fi
  a=$(ticks)
  own_a=$(ticks own)
  sleep "$seconds"
  b=$(ticks)
  own_b=$(ticks own)
  if [ "${OMBRIK_THREADS:-0}" = 1 ]; then at+=("$(date +%s.%N)"); threads >"$work/$name.after"; at+=("$(date +%s.%N)"); fi
  # The span's figures stay in span_pct and span_own_pct for the caller.
  span_pct=$(awk -v d=$((b - a)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / hz / s }')
  span_own_pct=$(awk -v d=$((own_b - own_a)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / hz / s }')
  echo "$bench_name $name: cpu_pct_of_one_core=$span_pct (the control window alone $span_own_pct)" \
    "over $seconds s (load average $(cut -d' ' -f1 /proc/loadavg))"
  [ "${OMBRIK_THREADS:-0}" = 1 ] &&
    thread_split "$work/$name.before" "$work/$name.after" "$(echo "${at[@]}" | awk '{ print ($3 + $4 - $1 - $2) / 2 }')"
  if [ -n "$prof" ]; then
    wait "$prof" || true
    perf report -q -i "$work/$name.data" --no-children --sort comm,dso -g none --stdio 2>/dev/null | grep -v "^$" | head -n 14
  fi
}
