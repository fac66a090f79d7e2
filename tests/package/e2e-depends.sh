#!/usr/bin/env bash
# tests/package/e2e-depends.sh DIR: as root on a bare Debian 12 or 13 (a
# throwaway root), installs the package in DIR (cvdemos_*.deb) and exactly
# what debian/tests/control's Depends names, without recommended packages
# and without autopkgtest (which brings dpkg-dev, and so make, for itself),
# then runs debian/tests/e2e from this tree as autopkgtest would: the tests
# build and pass with those Depends alone.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$(cd "$1" && pwd)
cd "$(dirname "$0")/../.."
deb=$(ls "$dir"/cvdemos_*.deb)
# Depends' lines up to the next field: one package a line, "@" the package.
depends=$(sed -n '/^Depends:/,/^[A-Z]/p' debian/tests/control | sed -e '1d' -e '/^[A-Z]/d' |
  tr -d ' ,' | grep -v '^$' | sed "s|^@$|$deb|")
echo "Depends: $(echo $depends)"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086 # one word each
apt-get install -y -qq --no-install-recommends $depends >/tmp/depends-install.log 2>&1 ||
  { tail -n 20 /tmp/depends-install.log; exit 1; }
echo "installed: $(dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii')"
tmp=$(mktemp -d)
status=0
AUTOPKGTEST_TMP=$tmp sh debian/tests/e2e >/tmp/e2e.log 2>&1 || status=$?
grep -E 'tests passed|tests failed|Error|error:' /tmp/e2e.log | head -n 20 || true
echo "debian/tests/e2e exited $status"
exit "$status"
