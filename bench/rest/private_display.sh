# Sourced by the idle benchmarks: the shell at $build/bin/ombrik, a work folder removed at
# exit, and a private Xvfb as DISPLAY. Processes started later go into `pids`, stopped in
# reverse order at exit.
# Sets: exe, work, pids.
exe="$build/bin/ombrik"
[ -x "$exe" ] || { echo "build the shell first: $exe is missing" >&2; exit 2; }
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fd_file="$work/display"
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$fd_file" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 300); do [ -s "$fd_file" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$fd_file")
