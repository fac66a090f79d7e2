#!/usr/bin/env bash
# Installs what building and running the programs needs, builds the four
# programs (nothing else), and runs outliner on the bundled sample picture.
# Without a display it runs on a virtual one and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh programs
cmake --preset demo
cmake --build --preset demo --parallel "$(nproc)" --target outliner tripane duopane livetint
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "outliner: drag the Threshold slider; any key in the window ends it."
  build-demo/bin/outliner
else
  scripts/install-deps.sh shoot
  scripts/shoot.sh build-demo/outliner.png build-demo/bin/outliner Contours
  echo "No display here: outliner ran on a virtual one; its window is saved in $PWD/build-demo/outliner.png"
fi
