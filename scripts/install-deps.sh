#!/usr/bin/env bash
# Installs everything the programs, the tests and the benchmarks need on
# Debian 12 or 13, starting from a bare base system; or, given packages, just
# those. Through sudo when not run as root.
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail
packages=(
  build-essential cmake pkg-config       # compiler, make, build
  libopencv-dev                          # the image library, with its Qt windows
  qtbase5-dev libxcb1-dev                # Qt's event queue and the display check
  libgtest-dev libbenchmark-dev          # unit tests, benchmarks
  xvfb xdotool imagemagick               # virtual display, keys, screenshots
  openbox wmctrl x11-utils               # a window manager, closing windows, xwininfo
  mutter xfwm4 kwin-x11 metacity         # the window managers that placement is tried under
  fluxbox icewm i3-wm dbus-x11           #   (dbus-launch: a session bus for those that want one)
  fonts-dejavu-core                      # window text
  dpkg-dev file lintian                  # the package's test
)
[ $# -eq 0 ] || packages=("$@")
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${packages[@]}"
