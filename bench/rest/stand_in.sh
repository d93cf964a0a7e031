# Sourced by the benchmarks that play sound and run the stand-in core beside the shell.
# Needs: build, work, pids (private_display.sh); `app` set before start_core runs. Also
# waits for log lines.

core_exe="$build/bin/core/ombrik-core"
[ -x "$core_exe" ] || { echo "build the stand-in core first: $core_exe is missing" >&2; exit 2; }

# A private PulseAudio server with one null sink named $1, the default of the processes
# started after; false when pulseaudio is not installed or did not start.
start_null_sink() {
  command -v pulseaudio >/dev/null || return 1
  export PULSE_SERVER="unix:$work/pulse" PULSE_RUNTIME_PATH="$work/pulse-run"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    -L "module-native-protocol-unix socket=$work/pulse auth-anonymous=1" \
    -L "module-null-sink sink_name=$1" >/dev/null 2>&1 &
  pids+=($!)
  # Up to a minute: a busy machine starts the server slowly, and a shell started before it
  # plays nothing.
  for _ in $(seq 1 600); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# The stand-in core with the arguments given, by its pid; `core_at` holds it. A core
# already running is ended first.
core_at=
start_core() {
  [ -z "$core_at" ] || { kill "$core_at" 2>/dev/null || true; wait "$core_at" 2>/dev/null || true; }
  "$core_exe" --app-dir "$app" "$@" >/dev/null 2>&1 &
  core_at=$!
  pids+=($core_at)
}

# Waits up to five minutes for a line of a log holding every given text.
wait_line() {
  local file=$1
  shift
  for _ in $(seq 1 3000); do
    if [ -e "$file" ] && awk -v n=$# 'BEGIN { for (i = 2; i <= n + 1; i++) want[i] = ARGV[i]; ARGC = 2 }
        { ok = 1; for (i in want) if (!index($0, want[i])) ok = 0; if (ok) { found = 1; exit } }
        END { exit !found }' "$file" "$@"; then
      return 0
    fi
    sleep 0.1
  done
  echo "no line with $* in $file" >&2
  exit 1
}
