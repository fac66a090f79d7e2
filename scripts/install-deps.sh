#!/usr/bin/env bash
# Installs, on Debian 12 or 13 from a bare base system, one set of packages
# (or, given package names, just those). Through sudo when not run as root.
#   scripts/install-deps.sh [SET | PACKAGE...]
# SET is one of:
#   programs  building and running the four programs
#   shoot     a virtual display with a window manager and screenshots
#             (scripts/shoot.sh)
#   package   building and checking the Debian package (scripts/package.sh):
#             the build dependencies debian/control declares, and lintian
#   build     building the default preset (programs, tests, benchmarks) and
#             running its unit and docs tests, and the package: what
#             scripts/check-arch.sh installs in a root (no window tests)
#   all       everything the programs, the tests and the benchmarks need
#             (the default)
# The sets for a user (programs, shoot, package) and build leave out recommended
# packages, all but Qt's Wayland platform, which libqt5gui5 only recommends:
# without it the programs cannot start on a Wayland-only desktop.
set -euo pipefail
programs=(
  g++ make cmake pkg-config              # compiler, build
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libopencv-highgui-dev libopencv-videoio-dev  # the image library's modules we use, with its Qt windows
  qtbase5-dev libxcb1-dev libx11-dev     # Qt's event queue, the display check, a display that closes
  libxcb-randr0-dev                      # the monitors
  libfontconfig-dev                      # the fonts, loaded while Qt starts
  qtwayland5                             # Qt's Wayland platform
  fonts-dejavu-core                      # window text
)
shoot=(
  xvfb xdotool imagemagick               # virtual display, keys, screenshots
  openbox wmctrl x11-utils               # a window manager, closing windows, xwininfo
)
package=(
  build-essential dpkg-dev debhelper     # dpkg-buildpackage; the rest: apt-get build-dep
  lintian                                # the package's check
  git                                    # the package's version names the commit
)
build=(
  "${programs[@]}" "${package[@]}"
  file desktop-file-utils appstream      # as in all, below
  libopencv-dev libgtest-dev libbenchmark-dev libjpeg-dev
)
all=(
  "${programs[@]}" "${shoot[@]}" "${package[@]}"
  file                                   # CPack's Depends, for a cross build's package
  desktop-file-utils appstream           # the menu entries' and AppStream's validators
  libopencv-dev                          # OpenCV's CMake files, as most builds find it
  libgtest-dev libbenchmark-dev          # unit tests, benchmarks
  x11-xserver-utils                      # xrdb, xrandr: the tests' screen resolutions and monitors
  gstreamer1.0-plugins-good              # GStreamer's camera source, as desktops have it
  gstreamer1.0-tools gstreamer1.0-x      # gst-launch-1.0 and ximagesink, livetint-lag's peer
  libjpeg-dev                            # the emulated camera's MJPEG frames
  plasma-integration                     # KDE's Qt theme, which every Qt program of a Plasma session loads
  mutter xwayland dbus-daemon python3-gi # GNOME's compositor, headless; its remote keyboard
  weston                                 # a Wayland compositor inside a virtual display
  xfwm4 kwin-x11 metacity fluxbox        # the window managers that placement is tried under,
  icewm i3-wm dbus-x11                   #   with mutter (dbus-launch: a session bus for those that want one)
)
recommends=()
case "${1:-all}" in
  programs | shoot | package | build)
    declare -n chosen=$1
    packages=("${chosen[@]}")
    recommends=(--no-install-recommends)
    [ $# -eq 1 ] || { echo "install-deps: a set comes alone" >&2; exit 2; }
    ;;
  all)
    packages=("${all[@]}")
    [ $# -le 1 ] || { echo "install-deps: a set comes alone" >&2; exit 2; }
    ;;
  *) packages=("$@") ;;
esac
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  sudo=(sudo)
fi
# env, since sudo passes on no environment of ours
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${recommends[@]}" "${packages[@]}"
# What building the package needs, as debian/control declares it.
if [ "${1:-}" = package ] || [ "${1:-}" = build ] || [ "${1:-all}" = all ]; then
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q "${recommends[@]}" \
    "$(cd "$(dirname "$0")/.." && pwd)"
fi
