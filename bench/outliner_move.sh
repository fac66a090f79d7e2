#!/usr/bin/env bash
# Times one slider move of outliner on a 12 MP picture, fitted to a
# 1920x1080 screen and at full size, on a private virtual display with
# openbox.
#   bench/outliner_move.sh [BUILD_DIR] [BENCHMARK_ARGS...]   (default: build)
set -euo pipefail
build=${1:-build}
shift || true
work=$(mktemp -d)
pids=()
cleanup() {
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
"$build/bench/outliner-move-bench" --benchmark_min_time=2 "$@"
