#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit and real-window
# tests, then the unit tests again under AddressSanitizer and UBSan.
# EMULATED=1 says the tests run under an emulator such as qemu-user
# (scripts/check-arch.sh arm64): LeakSanitizer cannot run there, so the asan tests
# run without it; and the programs are many times slower, so the window tests
# wait longer, and a test that fails is tried again, twice at most (ctest
# shows every try). SKIP_ASAN=1 leaves the asan stage out where
# AddressSanitizer cannot run at all.
set -euo pipefail
cd "$(dirname "$0")/.."
emulated=${EMULATED:-0}
retry=()
if [ "$emulated" = 1 ]; then
  retry=(--repeat until-pass:3)
  export TEST_PATIENCE=4  # the tests wait, and may take, four times as long
fi
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --parallel "$(nproc)"
ctest --preset default --parallel "$(nproc)" "${retry[@]}"
if [ "${SKIP_ASAN:-0}" = 1 ]; then
  echo "test.sh: SKIP_ASAN=1: no AddressSanitizer build (it cannot run here)"
  exit 0
fi
cmake --preset asan
if [ "$emulated" = 1 ]; then
  echo "test.sh: EMULATED=1: the asan tests run without LeakSanitizer"
  # The build lists each test program's tests by running it.
  ASAN_OPTIONS=detect_leaks=0 cmake --build --preset asan --parallel "$(nproc)"
  ctest --preset asan-no-leaks --parallel "$(nproc)"
else
  cmake --build --preset asan --parallel "$(nproc)"
  ctest --preset asan --parallel "$(nproc)"
fi
