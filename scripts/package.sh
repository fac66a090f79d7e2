#!/usr/bin/env bash
# Installs what building the package needs (the build dependencies that
# debian/control declares, and lintian), builds the source and binary
# packages in build-package/ (scripts/dpkg-build.sh), puts them in dist/, and
# checks them with lintian (infos shown; an error or a warning fails the script).
#   scripts/package.sh [--picture PATH]
# --picture: the programs read PATH instead of the usual fixed path; the
# package's version then says so (1.0+deb13+picture.HASH), so that it
# installs over the usual one.
set -euo pipefail
usage="usage: $0 [--picture PATH]"
picture=()
case $# in
  0) ;;
  2) [ "$1" = --picture ] || { echo "$usage" >&2; exit 2; }
     case $2 in
       /*) picture=("$2") ;;
       *) echo "package: the picture's path must be absolute (the programs run from any folder): $2" >&2; exit 2 ;;
     esac ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
scripts/dpkg-build.sh build-package "${picture[@]}"
mkdir -p dist
rm -f dist/cvdemos[_-]*
mv build-package/cvdemos[_-]*.* dist/
lintian --pedantic -I --fail-on error,warning dist/cvdemos_*.changes
echo "Package: $(ls "$PWD"/dist/cvdemos_*.deb)"
