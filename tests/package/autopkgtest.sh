#!/usr/bin/env bash
# tests/package/autopkgtest.sh DIR: as root on a bare Debian 12 or 13 (a
# throwaway root), runs the package's autopkgtest on this machine as the
# README's command does (autopkgtest DIR/cvdemos_*.changes -- null), so that
# nothing but autopkgtest itself and debian/tests/control's Depends is there:
# the tests pass with exactly those. Then counts what the run left installed,
# and what `apt-get autoremove` takes away again.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$(cd "$1" && pwd)
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends autopkgtest >/dev/null
packages() { dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
packages >/tmp/before
status=0
autopkgtest "$dir"/cvdemos_*.changes -- null >/tmp/autopkgtest.log 2>&1 || status=$?
grep -E '^(e2e|[0-9]+% tests passed)' /tmp/autopkgtest.log || tail -n 30 /tmp/autopkgtest.log
packages >/tmp/after
left=$(comm -13 /tmp/before /tmp/after | wc -l)
removable=$(apt-get -s autoremove --purge | grep -c '^Purg ' || true)
echo "autopkgtest exited $status; it left $left packages installed, of which apt-get autoremove takes $removable"
exit "$status"
