#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit and real-window
# tests, then the unit tests again under AddressSanitizer and UBSan.
# NO_LEAK_CHECK=1 leaves out LeakSanitizer, which cannot run under an
# emulator such as qemu-user (scripts/check-arm64.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --parallel "$(nproc)"
ctest --preset default --parallel "$(nproc)"
cmake --preset asan
cmake --build --preset asan --parallel "$(nproc)"
if [ "${NO_LEAK_CHECK:-0}" = 1 ]; then
  echo "test.sh: NO_LEAK_CHECK=1: the asan tests run without LeakSanitizer"
  ctest --preset asan-no-leaks --parallel "$(nproc)"
else
  ctest --preset asan --parallel "$(nproc)"
fi
