#!/usr/bin/env bash
# outliner's slider moves on a 12 MP grainy picture (4000x3000, grain sigma 2),
# fitted to a 1920x1080 screen, beside a naive peer's at full size
# (bench/naive_outliner.cpp), in interleaved pairs of runs, on a private
# virtual display with openbox: first at rest, then with a busy loop per
# core. Each run prints, in milliseconds, the median over its moves there and
# back between levels 100 and 128 (each pair's mean): the slider
# callback, the move to the new drawing on the X server, and for outliner the
# library's own work for a move (gray, threshold, contours, drawing at full
# size), the gray conversion alone and the shrink alone, for the peer its
# cv::imshow.
#   bench/outliner_move.sh [BUILD_DIR]   (default: build)
#   PAIRS=5 LOADED_PAIRS=3 MOVES=20 bench/outliner_move.sh build
set -euo pipefail
build=${1:-build}
pairs=${PAIRS:-5} loaded_pairs=${LOADED_PAIRS:-3} moves=${MOVES:-20}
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
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" XDG_RUNTIME_DIR=$work
HOME=$work XDG_CONFIG_HOME=$work XDG_CACHE_HOME=$work openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

# run_pairs N: N pairs, the order swapped from one pair to the next.
run_pairs() {
  for i in $(seq "$1"); do
    if [ $((i % 2)) = 1 ]; then order="outliner peer"; else order="peer outliner"; fi
    for who in $order; do
      case $who in
        outliner) "$build/bench/outliner-move-bench" "$moves" ;;
        peer) "$build/bench/naive-outliner" "$moves" ;;
      esac
    done
  done
}

# summary: each figure's median over the runs, and outliner's against the
# peer's: the median of the pairs' ratios.
summary() {
  awk '
    function med(list,   n, a, i, j, t) {
      n = split(list, a, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    $1 == "outliner" || $1 == "peer" {
      for (i = 2; i < NF; i += 2) { v[$1 " " $i] = v[$1 " " $i] " " $(i + 1); last[$1 " " $i] = $(i + 1) }
      if (++runs % 2 == 0) {
        callback = callback " " last["outliner callback"] / last["peer callback"]
        screen = screen " " last["outliner screen"] / last["peer screen"]
      }
    }
    END {
      printf "  outliner: callback %.1f, to screen %.1f; library work %.1f, gray %.2f, shrink %.2f ms\n",
        med(v["outliner callback"]), med(v["outliner screen"]), med(v["outliner work"]),
        med(v["outliner gray"]), med(v["outliner shrink"])
      printf "  peer:     callback %.1f, to screen %.1f; showing %.2f ms\n",
        med(v["peer callback"]), med(v["peer screen"]), med(v["peer show"])
      printf "  outliner against the peer, median of the pairs: callback %.2fx, to screen %.2fx\n",
        med(callback), med(screen)
    }'
}

echo "at rest (load average $(cut -d' ' -f1-3 /proc/loadavg)), $pairs pairs of $moves moves:"
run_pairs "$pairs" | tee "$work/rest"
summary <"$work/rest"

for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
done
sleep 1
[ "$loaded_pairs" -gt 0 ] || exit 0
echo "loaded, a busy loop on each of $(nproc) cores (load average $(cut -d' ' -f1-3 /proc/loadavg)), $loaded_pairs pairs:"
run_pairs "$loaded_pairs" | tee "$work/loaded"
stop_busy
summary <"$work/loaded"
