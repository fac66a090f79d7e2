#!/usr/bin/env bash
# Processor time of each still viewer while it only waits for a key, and of
# livetint per second of live view on the emulated camera (30 fps), each
# beside the same program built with the library's bare key wait, all in one
# run: 10 s each, every program on its own virtual display with a window
# manager.
#   bench/idle_cpu.sh [BUILD_DIR]     (default: build, with its tests; needs Xvfb and openbox)
set -euo pipefail
build=${1:-build}
seconds=10
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a display with openbox and sets $name to it.
display() {
  local fdfile=$work/display.$1
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
  name=":$(head -n1 "$fdfile")"
  HOME=$work XDG_CONFIG_HOME=$work XDG_CACHE_HOME=$work DISPLAY=$name openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do DISPLAY=$name wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
}

# Processor time of every thread of PID so far, in nanoseconds, but for the
# emulated camera's own thread.
cpu_ns() {
  local task s=0
  for task in /proc/"$1"/task/*; do
    [ "$(cat "$task/comm" 2>/dev/null)" = emulated-camera ] && continue
    s=$((s + $(awk '{print $1}' "$task/schedstat" 2>/dev/null || echo 0)))
  done
  echo "$s"
}

programs=(outliner tripane duopane)
declare -A app
i=0
for p in "${programs[@]}"; do
  for kind in idle bare; do
    display $i; i=$((i + 1))
    DISPLAY=$name XDG_RUNTIME_DIR=$work "$build/bench/$p-$kind" >/dev/null 2>&1 &
    app[$p-$kind]=$!
    pids+=($!)
  done
done
camera=(LD_PRELOAD="$build/tests/camera/libemulated-camera.so" EMULATED_CAMERA_FPS=30
        EMULATED_CAMERA_REPORT=/dev/null)
for kind in idle bare; do
  display $i; i=$((i + 1))
  program=$build/bin/livetint
  [ $kind = bare ] && program=$build/bench/livetint-bare
  env DISPLAY="$name" XDG_RUNTIME_DIR="$work" "${camera[@]}" "$program" >/dev/null 2>&1 &
  app[livetint-$kind]=$!
  pids+=($!)
done
sleep 3  # windows up and painted
declare -A start
for key in "${!app[@]}"; do start[$key]=$(cpu_ns "${app[$key]}"); done
sleep "$seconds"
printf '%-10s %12s %12s\n' program "wait_key" "bare waitKey"
for p in "${programs[@]}"; do
  share() { awk -v a="$1" -v b="$2" -v s="$seconds" 'BEGIN {printf "%.3f%%", (b - a) / (s * 1e7)}'; }
  printf '%-10s %12s %12s\n' "$p" \
    "$(share "${start[$p-idle]}" "$(cpu_ns "${app[$p-idle]}")")" \
    "$(share "${start[$p-bare]}" "$(cpu_ns "${app[$p-bare]}")")"
done
echo "(share of one core over ${seconds} s of waiting for a key)"
per_second() { awk -v a="$1" -v b="$2" -v s="$seconds" 'BEGIN {printf "%.1f ms", (b - a) / (s * 1e6)}'; }
printf '%-10s %12s %12s
' livetint \
  "$(per_second "${start[livetint-idle]}" "$(cpu_ns "${app[livetint-idle]}")")" \
  "$(per_second "${start[livetint-bare]}" "$(cpu_ns "${app[livetint-bare]}")")"
echo "(processor time per second of live view, emulated camera at 30 fps)"
