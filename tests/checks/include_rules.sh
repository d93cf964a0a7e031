#!/bin/bash
# Include rules of the shell's sources, run by ctest:
# - system (POSIX) and X11 headers only under src/platform/ and src/common/;
# - the pure files include no Qt header, directly or through a header of ours.
# Usage: include_rules.sh <source root>
set -u
root=${1:-.}
cd "$root" || exit 2

# The pure logic: arithmetic and records with no toolkit under them.
pure_files=(
  src/overlay/placement.h src/overlay/placement.cpp
  src/overlay/fit_math.h src/overlay/fit_math.cpp
  src/overlay/drag_math.h src/overlay/drag_math.cpp
  src/overlay/glass.h src/overlay/glass.cpp
  src/overlay/alert_box_rules.h src/overlay/alert_box_rules.cpp
  src/overlay/alert_box.h src/overlay/alert_box.cpp
  src/settings/shell_settings.h src/settings/shell_settings.cpp
  src/settings/presets.h src/settings/presets.cpp
  src/settings/catalogue.h src/settings/catalogue.cpp
  src/webview/commands.h src/webview/commands.cpp
  src/webview/devtools_filter.h src/webview/devtools_filter.cpp
  src/hotkeys/hid_descriptor.h src/hotkeys/hid_descriptor.cpp
  src/hotkeys/hid_device.h src/hotkeys/hid_device.cpp
)

system_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd|fcntl|poll|pthread|signal|dirent|spawn|termios|dlfcn|sched|semaphore|pwd|grp|limits|time|syslog|sys/[^>]*|netinet/[^>]*|arpa/[^>]*|net/[^>]*|X11/[^>]*|xcb/[^>]*|SDL2/[^>]*|hidapi/[^>]*|rtmidi/[^>]*|alsa/[^>]*)\.h>'
qt_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q[A-Za-z]*(/[A-Za-z_.]+)?>'

failed=0

while IFS= read -r hit; do
  echo "system header outside src/platform and src/common: $hit"
  failed=1
done < <(grep -rnE "$system_headers" src --include='*.h' --include='*.cpp' --include='*.hpp' |
         grep -vE '^src/(platform|common)/')

# Follows our own includes ("...") from a file and reports the first Qt include met.
declare -A seen
qt_path=""
find_qt() {
  local file=$1 trail=$2
  [[ -n ${seen[$file]:-} ]] && return 1
  seen[$file]=1
  local line
  line=$(grep -nE "$qt_headers" "$file" | head -n1)
  if [[ -n $line ]]; then
    qt_path="$trail$file:${line%%:*}: ${line#*:}"
    return 0
  fi
  local inc
  for inc in $(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file"); do
    [[ -f src/$inc ]] || continue
    find_qt "src/$inc" "$trail$file -> " && return 0
  done
  return 1
}

for f in "${pure_files[@]}"; do
  if [[ ! -f $f ]]; then
    echo "pure file listed but missing: $f"
    failed=1
    continue
  fi
  seen=()
  if find_qt "$f" ""; then
    echo "Qt header in a pure file: $qt_path"
    failed=1
  fi
done

[[ $failed -eq 0 ]] && echo "include rules hold"
exit $failed
