#!/usr/bin/env bash
# What reading a picture costs each still viewer, with /usr/bin/time -v on a
# private virtual display: seconds to the end, peak resident memory, exit
# status and the line on stderr, for the pictures of bench/make_bombs.cpp:
# a JPEG and a PNG declaring 30000×30000, a JPEG followed by 1 GiB of random
# bytes and one followed by 1 GiB of zeros, two scan
# bombs, a 20000×20000 JPEG under prlimit --as=2000000000, and a 12 MP photo
# (shown, then ended with a key once its windows are up), also under
# prlimit --as=1000000000. The library's bare
# cv::imread (bench/bare_imread.cpp) is measured beside them.
#   bench/picture_budget.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=${1:-build}
bench=$build/bench
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
  rm -f "$bench/budget/picture"
}
trap cleanup EXIT

mkdir -p "$work/pictures" "$bench/budget"
"$bench/make-bombs" "$work/pictures"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display.fd" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display.fd" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display.fd")
export XDG_RUNTIME_DIR=$work
export HOME=$work XDG_CONFIG_HOME=$work XDG_CACHE_HOME=$work
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

# measure CASE PROGRAM [PREFIX...]: one run, one line of the table.
measure() {
  local case=$1 program=$2
  shift 2
  ln -sf "$work/pictures/$case" "$bench/budget/picture"
  local command=("$bench/$program-budget")
  [ "$program" = bare-imread ] && command=("$bench/bare-imread" "$work/pictures/$case" any)
  local status=0
  "$@" /usr/bin/time -v -o "$work/time" "${command[@]}" >"$work/out" 2>"$work/err" &
  local run=$!
  if [ "$case" = photo.jpg ] && [ "$program" != bare-imread ]; then
    # Its windows up, a key ends it.
    local window
    window=$(xdotool search --sync --onlyvisible --name '^(Contours|Nama windows.*)$' 2>/dev/null | head -n1)
    sleep 0.5
    xdotool windowfocus --sync "$window" key a
  fi
  wait "$run" || status=$?
  local seconds peak
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  printf '| %s | %s%s | %s | %s | %d | %s |\n' "$case" "$program" "${*:+ under $*}" "$seconds" \
    "$((peak / 1024))" "$status" "$(head -c 200 "$work/err" | tr '\n' ' ')$(head -c 60 "$work/out" | tr '\n' ' ')"
}

echo "| picture | program | time (m:ss) | peak MB | status | stderr (stdout) |"
echo "|---|---|---|---|---|---|"
for case in bomb.jpg bomb.png junk.jpg zeros.jpg scans2000.jpg scans.jpg photo.jpg; do
  for program in outliner tripane duopane bare-imread; do
    # The bare loader takes minutes over the larger scan bomb.
    [ "$case" = scans.jpg ] && [ "$program" = bare-imread ] && continue
    measure "$case" "$program"
  done
done
for program in outliner tripane duopane; do
  measure big.jpg "$program" prlimit --as=2000000000
done
# Room for the photo, little for the library's threads: shown all the same.
for program in outliner tripane duopane; do
  measure photo.jpg "$program" prlimit --as=1000000000
done
