#!/usr/bin/env bash
# Runs PROGRAM on a private virtual display, waits for each window TITLE,
# stacks the windows one under another and saves them as one PNG, then ends
# the program with a key press (KEY, q unless set).
#   [KEY=Escape] scripts/shoot.sh OUT.png "PROGRAM [ARGS]" TITLE [TITLE...]
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 OUT.png \"PROGRAM [ARGS]\" TITLE [TITLE...]" >&2; exit 2; }
out=$1 program=$2
shift 2

work=$(mktemp -d)
server=
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 3200x3000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "shoot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")" XDG_RUNTIME_DIR="$work"

$program &  # split on purpose: the program and its arguments
app=$!

find_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "shoot: no window \"$1\"" >&2
  return 1
}

ids=() y=0
for title in "$@"; do
  id=$(find_window "$title")
  ids+=("$id")
  xdotool windowmove --sync "$id" 0 "$y" 2>/dev/null
  height=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^HEIGHT=//p')
  y=$((y + height))
done
sleep 1  # let every window paint its picture
shots=()
for id in "${ids[@]}"; do
  import -window "$id" "$work/$id.png"
  shots+=("$work/$id.png")
done
convert "${shots[@]}" -background '#efefef' -append "$out"

xdotool key --window "${ids[0]}" "${KEY:-q}" 2>/dev/null || true
wait "$app" || true
app=
