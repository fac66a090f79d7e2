#!/usr/bin/env bash
# outliner's slider moves on a 12 MP grainy picture (4000x3000, grain sigma 2),
# fitted to a 1920x1080 screen, beside a naive peer's at full size
# (bench/naive_outliner.cpp), each on a private 1920x1080 virtual display with
# openbox. The two move in turn, one move each, the order swapped from one
# pair of moves to the next, so that both meet the machine as it is: first at
# rest, then with a busy loop per core. Figures are the medians over moves
# there and back between levels 100 and 128 (each pair's mean), in
# milliseconds: the slider callback, the move to the new drawing on the X
# server; for outliner the library's own work for a move (gray, threshold,
# contours, drawing at full size), the gray conversion alone and the shrink
# alone; for the peer its cv::imshow. Outliner against the peer: the median
# of the ratios, move pair by move pair, and the ratio of the medians.
#   bench/outliner_move.sh [BUILD_DIR]   (default: build)
#   MOVES=200 LOADED_MOVES=60 bench/outliner_move.sh build   (the defaults)
#   RAW=DIR keeps every move's line in DIR/rest and DIR/loaded.
set -euo pipefail
build=${1:-build}
moves=${MOVES:-200} loaded_moves=${LOADED_MOVES:-60}
work=$(mktemp -d)
pids=() busy=()
stop_busy() {
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
  busy=()
}
cleanup() {
  stop_busy
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# display NAME: a virtual display with openbox; its DISPLAY in $work/NAME.display.
display() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/$1.fd" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/$1.fd" ] && break; sleep 0.1; done
  echo ":$(head -n1 "$work/$1.fd")" >"$work/$1.display"
  mkdir -m 700 -p "$work/$1"
  DISPLAY=$(cat "$work/$1.display") HOME=$work/$1 XDG_CONFIG_HOME=$work/$1 XDG_CACHE_HOME=$work/$1 \
    openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do DISPLAY=$(cat "$work/$1.display") wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
}

# run_moves N OUT: both programs started, N moves each in turn, their lines in OUT.
run_moves() {
  mkfifo "$work/o.in" "$work/o.out" "$work/p.in" "$work/p.out"
  DISPLAY=$(cat "$work/o.display") XDG_RUNTIME_DIR=$work/o \
    "$build/bench/outliner-move-bench" <"$work/o.in" >"$work/o.out" &
  local o=$!
  DISPLAY=$(cat "$work/p.display") XDG_RUNTIME_DIR=$work/p \
    "$build/bench/naive-outliner" <"$work/p.in" >"$work/p.out" &
  local p=$!
  exec 4>"$work/o.in" 5>"$work/p.in" 6<"$work/o.out" 7<"$work/p.out"
  local line
  read -r line <&6 && [ "$line" = ready ] || { echo "outliner-move-bench did not start" >&2; return 1; }
  read -r line <&7 && [ "$line" = ready ] || { echo "naive-outliner did not start" >&2; return 1; }
  : >"$2"
  for i in $(seq "$1"); do
    if [ $(((i + 1) / 2 % 2)) = 1 ]; then order="4:6 5:7"; else order="5:7 4:6"; fi
    for pair in $order; do
      echo go >&"${pair%:*}"
      read -r line <&"${pair#*:}"
      echo "$line" >>"$2"
    done
  done
  exec 4>&- 5>&- 6<&- 7<&-
  wait "$o" "$p"
  rm -f "$work"/o.in "$work"/o.out "$work"/p.in "$work"/p.out
}

# summary < LINES
summary() {
  awk '
    function med(list,   n, a, i, j, t) {
      n = split(list, a, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    {
      who = $1
      for (i = 4; i < NF; i += 2) half[who, $i] += $(i + 1)
      if (++count[who] % 2 == 0) {
        for (i = 4; i < NF; i += 2) { v[who, $i] = v[who, $i] " " half[who, $i] / 2; last[who, $i] = half[who, $i]; half[who, $i] = 0 }
        if (count["outliner"] == count["peer"]) {
          callback = callback " " last["outliner", "callback"] / last["peer", "callback"]
          screen = screen " " last["outliner", "screen"] / last["peer", "screen"]
        }
      }
    }
    END {
      printf "  outliner: callback %.1f, to screen %.1f; library work %.1f, gray %.2f, shrink %.2f ms\n",
        med(v["outliner", "callback"]), med(v["outliner", "screen"]), med(v["outliner", "work"]),
        med(v["outliner", "gray"]), med(v["outliner", "shrink"])
      printf "  peer:     callback %.1f, to screen %.1f; showing %.2f ms\n",
        med(v["peer", "callback"]), med(v["peer", "screen"]), med(v["peer", "show"])
      printf "  outliner against the peer, median of the move pairs: callback %.2fx, to screen %.2fx\n",
        med(callback), med(screen)
      printf "  outliner against the peer, ratio of the medians: callback %.2fx, to screen %.2fx\n",
        med(v["outliner", "callback"]) / med(v["peer", "callback"]), med(v["outliner", "screen"]) / med(v["peer", "screen"])
    }'
}

display o
display p
echo "at rest (load average $(cut -d' ' -f1-3 /proc/loadavg)), $moves moves each:"
run_moves "$moves" "$work/rest"
summary <"$work/rest"
[ -z "${RAW:-}" ] || cp "$work/rest" "$RAW/rest"
[ "$loaded_moves" -gt 0 ] || exit 0

for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
done
sleep 1
echo "loaded, a busy loop on each of $(nproc) cores (load average $(cut -d' ' -f1-3 /proc/loadavg)), $loaded_moves moves each:"
run_moves "$loaded_moves" "$work/loaded"
stop_busy
summary <"$work/loaded"
[ -z "${RAW:-}" ] || cp "$work/loaded" "$RAW/loaded"
