#!/usr/bin/env bash
# Installs what building the package needs (the build dependencies that
# debian/control declares, and lintian), builds the source and binary
# packages in build-package/ (scripts/dpkg-build.sh), puts them in dist/, and
# checks them with lintian (infos shown; an error or a warning fails the script).
#   scripts/package.sh [--picture PATH]
# The version names the commit and the Debian release built for
# (scripts/package-version.sh: 1.0+git20261231.214227.6910f58~bpo13+1 and the
# like), so that a build from a newer commit installs over the last.
# --picture: the programs read PATH instead of the usual fixed path; the
# version then says so (...+localTIME+picture.HASH~bpo13+1), so that it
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
