#!/usr/bin/env bash
# tests/package/versions.sh WORK_DIR: the versions scripts/package-version.sh
# gives, in a scratch repository in WORK_DIR, sort as apt must install them:
# each build above the last (a newer commit, changes not committed, another
# picture), a build for Debian 13 above the same for 12, every local build
# above the release it comes from and below the next; and the changelog entry
# it writes is one dpkg reads, giving that version, later than the release's.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 WORK_DIR" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work/tree/scripts" "$work/tree/debian" "$work/nogit/scripts" "$work/nogit/debian"
for tree in tree nogit; do
  cp "$source_dir/scripts/package-version.sh" "$work/$tree/scripts/"
  cp "$source_dir/debian/changelog" "$work/$tree/debian/"
  cp "$source_dir/identity.conf" "$work/$tree/"
done
printf 'ID=debian\nVERSION_ID="12"\nVERSION_CODENAME=bookworm\n' >"$work/12"
printf 'ID=debian\nVERSION_ID="13"\nVERSION_CODENAME=trixie\n' >"$work/13"
printf 'PRETTY_NAME="Debian GNU/Linux forky/sid"\nID=debian\nVERSION_CODENAME=forky\n' >"$work/sid"
released=$(sed -n '1s/^cvdemos (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")

failed=0
fail() { echo "FAIL: $*"; failed=1; }
cd "$work/tree"
git init -q
commit() {  # commit MESSAGE [SECONDS_FROM_NOW]
  local when=$(( $(date +%s) + ${2:-0} ))
  git add -A
  GIT_AUTHOR_DATE="@$when +0000" GIT_COMMITTER_DATE="@$when +0000" \
    git -c user.name=test -c user.email=test@localhost commit -q --allow-empty -m "$1"
}
version() {  # version RELEASE [ARG...]
  local release=$1
  shift
  scripts/package-version.sh --os-release "$work/$release" "$@"
}
# above LOWER HIGHER WHAT: HIGHER installs over LOWER.
above() {
  dpkg --validate-version "$2" || fail "$3: $2 is no version"
  dpkg --compare-versions "$2" gt "$1" || fail "$3: $2 does not sort above $1"
}

commit first -100
first=$(version 12)
echo "first commit: $first"
above "$released" "$first" "a build above the release it comes from"
[[ $first == "$released+git"*".$(git rev-parse --short=7 HEAD)~bpo12+1" ]] || fail "$first names no commit and release"
[ "$(version 12)" = "$first" ] || fail "two builds of one commit differ"
above "$first" "$(version 13)" "the same commit for Debian 13"
above "$(version 13)" "$(version sid)" "the same commit for unstable"
case $(version sid) in *~*) fail "a build for unstable has a release suffix: $(version sid)" ;; esac
above "$(version 13)" "$released.1" "the next release above a local build"

echo change >file
dirty=$(version 12)
echo "changes not committed: $dirty"
above "$first" "$dirty" "changes not committed"
sleep 1
echo more >>file
above "$dirty" "$(version 12)" "more changes, built later"
commit second 10
second=$(version 12)
echo "second commit: $second"
above "$dirty" "$second" "the changes committed"
above "$first" "$second" "a newer commit"

picture=$(version 12 --picture "/home/u/my picture.jpg")
echo "another picture: $picture"
above "$second" "$picture" "another picture"
sleep 1
above "$picture" "$(version 12 --picture /srv/other.png)" "yet another picture, built later"
[[ $picture == *+picture.$(printf '%s' "/home/u/my picture.jpg" | sha256sum | cut -c1-8)~bpo12+1 ]] ||
  fail "$picture does not name its picture"

nogit=$(cd "$work/nogit" && scripts/package-version.sh --os-release "$work/12")
echo "no git: $nogit"
above "$released" "$nogit" "a tree without git"

# The entry on top of the changelog: dpkg reads the version from it, and its
# time follows the release's.
entry=$(version 13 --entry)
printf '%s\n\n' "$entry" | cat - debian/changelog >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(version 13)" ] ||
  fail "the entry's version is not $(version 13):"$'\n'"$entry"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Distribution)" = trixie-backports ] || fail "the entry is not for trixie-backports"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Timestamp)" -gt \
  "$(dpkg-parsechangelog -l debian/changelog -S Timestamp)" ] || fail "the entry is not later than the release"
! awk 'length > 80' <<<"$entry" | grep -v '^cvdemos ' | grep . || fail "an entry line over 80 columns"

[ "$failed" -eq 0 ] && echo "versions check passed"
exit "$failed"
