#!/usr/bin/env bash
# tests/package/two-builds.sh [OUT_DIR]: as root on a bare Debian 12 or 13 (a
# throwaway root: it installs and commits), in a clone whose committed HEAD
# is what is checked. Follows the README's Install section twice: builds and
# installs the package, makes a newer commit, builds again and installs that
# with the README's own command (no -y: apt must find nothing to ask), then
# checks that the second is what is installed, above the first, that the
# source and binary versions agree, and that lintian names no Standards-Version
# problem. OUT_DIR (if given) gets the first build's files, for
# tests/package/autopkgtest.sh.
set -euo pipefail
[ $# -le 1 ] || { echo "usage: $0 [OUT_DIR]" >&2; exit 2; }
out=${1:-}
cd "$(dirname "$0")/../.."
failed=0
fail() { echo "FAIL: $*"; failed=1; }
export DEBIAN_FRONTEND=noninteractive

apt-get update -qq
apt-get install -y -qq git >/dev/null
installed() { dpkg-query -W -f '${Version}' cvdemos; }

# The first build, with its tests, from the clone's HEAD.
bash scripts/package.sh >/tmp/first-build.log 2>&1 || { tail -n 40 /tmp/first-build.log; exit 1; }
grep -E '^(Package|[EWI]): ' /tmp/first-build.log || true
apt install -y ./dist/cvdemos_*.deb >/tmp/first-install.log 2>&1 || { tail -n 20 /tmp/first-install.log; exit 1; }
first=$(installed)
echo "first build installed: $first"
if [ -n "$out" ]; then
  mkdir -p "$out"
  cp dist/cvdemos[_-]* "$out"/
fi
source_version=$(sed -n 's/^Version: //p' dist/cvdemos_*.dsc)
[ "$source_version" = "$first" ] || fail "source version $source_version, binary $first"
[ "$(dpkg-parsechangelog -l build-package/cvdemos/debian/changelog -S Version)" = "$first" ] ||
  fail "the build's changelog does not give $first"
git diff --quiet HEAD -- debian/changelog || fail "the build changed the committed debian/changelog"
report=$(lintian --pedantic -I --fail-on none dist/cvdemos_*.changes 2>&1)
! grep -i 'standards-version' <<<"$report" || fail "lintian names Standards-Version"

# A newer commit, built without its tests (they ran above), installed over
# the first with the README's command exactly.
git -c user.name=check -c user.email=check@localhost commit -q --allow-empty -m "A newer commit"
DEB_BUILD_OPTIONS=nocheck bash scripts/package.sh >/tmp/second-build.log 2>&1 ||
  { tail -n 40 /tmp/second-build.log; exit 1; }
apt install ./dist/cvdemos_*.deb 2>&1 | tail -n 4
second=$(installed)
echo "second build installed: $second"
[ "$second" != "$first" ] || fail "the second build did not install over the first"
dpkg --compare-versions "$second" gt "$first" || fail "$second does not sort above $first"
[ "$(sed -n 's/^Version: //p' dist/cvdemos_*.dsc)" = "$second" ] || fail "the second's source version differs"

bash tests/package/versions.sh /tmp/versions | tail -n 1 || fail "tests/package/versions.sh"
[ "$failed" = 0 ] && echo "two builds: the second ($second) installed over the first ($first)"
exit "$failed"
