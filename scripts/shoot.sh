#!/usr/bin/env bash
# Runs PROGRAM on a private virtual display of 1920x1080, the most common
# screen, with a window manager, waits for each window TITLE, and saves the
# part of the screen that holds them, title bars included, as one PNG; then
# ends the program with a key press (KEY, q unless set).
#   [KEY=Escape] [WAIT=SECONDS] scripts/shoot.sh OUT.png "PROGRAM [ARGS]" TITLE [TITLE...]
# It waits for the windows as long as the program runs, up to WAIT seconds
# (300 unless set): a busy machine may take long to start it. When the
# program ends first, or the bound passes, it says so with the program's
# status and what it wrote on stderr, and fails.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 OUT.png \"PROGRAM [ARGS]\" TITLE [TITLE...]" >&2; exit 2; }
out=$1 program=$2
shift 2
bound=${WAIT:-300}

work=$(mktemp -d)
server= manager= app=
cleanup() {
  for p in "$app" "$manager" "$server"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
[ -s "$work/display" ] || { echo "shoot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")" XDG_RUNTIME_DIR="$work"
HOME=$work XDG_CONFIG_HOME=$work XDG_CACHE_HOME=$work openbox --sm-disable >/dev/null 2>&1 &
manager=$!
for _ in $(seq 300); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

$program 2>"$work/stderr" &  # split on purpose: the program and its arguments
app=$!
started=$SECONDS

# What the program said, indented, for the reports below.
program_stderr() {
  if [ -s "$work/stderr" ]; then echo "its stderr:"; sed 's/^/  /' "$work/stderr"; else echo "its stderr was empty"; fi
}

# Sets id to the window's; in this shell, which alone can wait for the program.
find_window() {
  while :; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ] && return
    if ! kill -0 "$app" 2>/dev/null; then
      local status=0
      wait "$app" || status=$?
      app=
      { echo "shoot: $program ended with status $status before its window \"$1\" came"; program_stderr; } >&2
      return 1
    fi
    if [ $((SECONDS - started)) -ge "$bound" ]; then
      { echo "shoot: no window \"$1\" after $bound s; $program still runs"; program_stderr; } >&2
      return 1
    fi
    sleep 0.1
  done
}

ids=()
for title in "$@"; do find_window "$title" || exit 1; ids+=("$id"); done
sleep 1.5  # let every window take its place and paint its picture

# The box around every window's frame: the picture area from xwininfo,
# widened by the window manager's frame extents.
left=100000 top=100000 right=0 bottom=0
for id in "${ids[@]}"; do
  read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
  left=$((x - l < left ? x - l : left)) top=$((y - t < top ? y - t : top))
  right=$((x + w + r > right ? x + w + r : right)) bottom=$((y + h + b > bottom ? y + h + b : bottom))
done
import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$out"

xdotool key --window "${ids[0]}" "${KEY:-q}" 2>/dev/null || true
wait "$app" || true
app=
