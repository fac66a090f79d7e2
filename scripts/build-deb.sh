#!/usr/bin/env bash
# scripts/build-deb.sh BUILD_DIR OUT_DIR [CMAKE_ARG...]: a Release build of
# the programs alone (no tests, no benchmarks) in BUILD_DIR, packaged by CPack
# into OUT_DIR/cvdemos_VERSION_ARCH.deb, the only .deb of ours left there: a
# cross build's package (the machine's own comes from debian/, through
# scripts/package.sh).
# CMAKE_ARGs go to the configure step; for arm64 from another machine:
#   --toolchain scripts/aarch64-linux-gnu.cmake -DARM64_SYSROOT=DIR
# Installs nothing.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR OUT_DIR [CMAKE_ARG...]" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1 out_dir=$2
shift 2

# Debian's own compiler and linker flags, hardening included, as a Debian
# package is built with, for the architecture it is built for (a cross
# build's first configure names it). CMake reads no CPPFLAGS, so they join
# CXXFLAGS; they start a fresh cache, after what a toolchain file adds.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
configure() {
  rm -f "$build_dir/CMakeCache.txt"
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF "$@"
}
configure "$@"
arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ]; then
  DEB_HOST_ARCH=$arch configure "$@"
fi
cmake --build "$build_dir" --parallel "$(nproc)"
# Versioned as a package from debian/ is, for the target root's release.
sysroot=$(sed -n 's/^set(CPACK_CVDEMOS_SYSROOT "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
version=$("$source_dir"/scripts/package-version.sh --os-release "$sysroot/etc/os-release")
rm -f "$build_dir"/cvdemos_*.deb
(cd "$build_dir" && cpack -G DEB -D CPACK_DEBIAN_PACKAGE_VERSION="$version")
mkdir -p "$out_dir"
rm -f "$out_dir"/cvdemos_*.deb
mv "$build_dir"/cvdemos_*.deb "$out_dir"/
ls "$out_dir"/cvdemos_*.deb
