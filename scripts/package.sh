#!/usr/bin/env bash
# Installs what building the package needs, builds it, and writes
# dist/cvdemos_VERSION_ARCH.deb for this Debian release; lintian then checks it
# (errors fail the script, warnings are shown).
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(
  build-essential cmake pkg-config       # compiler, make, build
  libopencv-dev qtbase5-dev libxcb1-dev  # the image library and its windows
  dpkg-dev file                          # CPack's Depends (dpkg-shlibdeps)
  lintian                                # the package's check
)
scripts/install-deps.sh "${packages[@]}"
scripts/build-deb.sh build-package dist
deb=$(ls dist/cvdemos_*.deb)
lintian --fail-on error "$deb"
echo "Package: $PWD/$deb"
