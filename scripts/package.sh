#!/usr/bin/env bash
# Installs what building the package needs, builds it, and writes
# dist/cvdemos_VERSION_ARCH.deb for this Debian release; lintian then checks it
# (errors fail the script, warnings are shown).
#   scripts/package.sh [--picture PATH]
# --picture: the programs read PATH instead of the usual fixed path.
set -euo pipefail
usage="usage: $0 [--picture PATH]"
picture=()
case $# in
  0) ;;
  2) [ "$1" = --picture ] || { echo "$usage" >&2; exit 2; }
     case $2 in
       /*) picture=(-DPICTURE_PATH="$2") ;;
       *) echo "package: the picture's path must be absolute (the programs run from any folder): $2" >&2; exit 2 ;;
     esac ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
scripts/build-deb.sh build-package dist "${picture[@]}"
deb=$(ls dist/cvdemos_*.deb)
lintian --fail-on error "$deb"
echo "Package: $PWD/$deb"
