#!/usr/bin/env bash
# Redraws docs/sample.jpg and the screenshots in docs/ from the demo build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset demo >/dev/null
cmake --build --preset demo --parallel "$(nproc)" --target outliner tripane duopane livetint make-sample livetint-preview >/dev/null
build-demo/scripts/make-sample docs/sample.jpg
scripts/shoot.sh docs/outliner.png build-demo/bin/outliner Contours
scripts/shoot.sh docs/tripane.png build-demo/bin/tripane "Nama windows1" "Nama windows2 YCRCB" "Nama windows3 HSV"
scripts/shoot.sh docs/duopane.png build-demo/bin/duopane "Nama windows" "Nama windows1"
KEY=Escape scripts/shoot.sh docs/livetint.png "build-demo/scripts/livetint-preview docs/sample.jpg" video
echo "docs/ redrawn"
