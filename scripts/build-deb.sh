#!/usr/bin/env bash
# scripts/build-deb.sh BUILD_DIR OUT_DIR [PICTURE_PATH]: a Release build of the
# programs alone (no tests, no benchmarks) in BUILD_DIR, reading PICTURE_PATH
# (the usual fixed path unless given), packaged by CPack into
# OUT_DIR/cvdemos_VERSION_ARCH.deb, the only .deb of ours left there.
# Installs nothing: scripts/package.sh does that first.
set -euo pipefail
[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR OUT_DIR [PICTURE_PATH]" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1 out_dir=$2
# Unset, the cache forgets a picture given before.
picture=(-UPICTURE_PATH)
[ $# -eq 2 ] || picture=(-DPICTURE_PATH="$3")

# Debian's own compiler and linker flags, hardening included, as a Debian
# package is built with. CMake reads no CPPFLAGS, so they join CXXFLAGS.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF "${picture[@]}" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build_dir" --parallel "$(nproc)"
rm -f "$build_dir"/cvdemos_*.deb
(cd "$build_dir" && cpack -G DEB)
mkdir -p "$out_dir"
rm -f "$out_dir"/cvdemos_*.deb
mv "$build_dir"/cvdemos_*.deb "$out_dir"/
ls "$out_dir"/cvdemos_*.deb
