#!/usr/bin/env bash
# scripts/dpkg-build.sh WORK_DIR [PICTURE]: the source and binary packages,
# as Debian builds them (dpkg-buildpackage -us -uc), from a copy of this tree
# in WORK_DIR/cvdemos, so that this tree and its parent stay as they are: the
# .dsc, .tar.xz, .changes, .buildinfo and both .debs land in WORK_DIR, the
# only ones of ours there. PICTURE: the programs read that picture instead
# of the usual one. The copy's changelog gets an entry on top whose version
# names the commit, the tree's changes, the picture and the Debian release
# built on (scripts/package-version.sh), so that every build installs over
# the last; the committed debian/changelog stays as it is. Installs nothing (scripts/package.sh does that first);
# DEB_BUILD_OPTIONS are honoured, parallel=$(nproc) unless it says otherwise.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 WORK_DIR [PICTURE]" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$1
mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/cvdemos" "$work"/cvdemos[_-]*
mkdir "$work/cvdemos"
tar -C "$source_dir" --exclude-vcs --exclude=./build --exclude='./build-*' --exclude=./dist \
  --exclude='./obj-*' -cf - . | tar -C "$work/cvdemos" -xf -
options=${DEB_BUILD_OPTIONS:-}
[[ $options == *parallel=* ]] || options="$options parallel=$(nproc)"
export DEB_BUILD_OPTIONS=${options# }
if [ $# -eq 2 ]; then
  export CVDEMOS_PICTURE=$2
  entry=$("$source_dir"/scripts/package-version.sh --entry --picture "$2")
else
  unset CVDEMOS_PICTURE
  entry=$("$source_dir"/scripts/package-version.sh --entry)
fi
printf '%s\n' "$entry" "" | cat - "$source_dir/debian/changelog" >"$work/cvdemos/debian/changelog"
# The .changes lists the release's changes too, not only the local entry, as
# a backport's does: those since the release before it (0: all).
since=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" --offset 1 --count 1 -S Version)
(cd "$work/cvdemos" && dpkg-buildpackage -us -uc -v"${since:-0}")
ls "$work"/cvdemos_*.changes "$work"/cvdemos_*.deb
