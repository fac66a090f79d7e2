#!/usr/bin/env bash
# scripts/package-version.sh [--entry] [--os-release FILE] [--picture PATH]:
# the version of a package built from this tree, or (--entry) the changelog
# entry that gives it, as scripts/dpkg-build.sh puts it on top of the build
# copy's debian/changelog. A local build sorts above the release it is built
# from (the changelog's version, V), and above every build from an earlier
# commit:
#   V+gitDATE.TIME.COMMIT          a commit (its committer time, UTC)
#   ...+localDATE.TIME             the tree has changes of its own, or a
#                                  picture is given (the build's time)
#   ...+picture.HASH               built for PATH (8 hex digits of its SHA-256)
#   V+localDATE.TIME...            no git, or not its own repository
#   ...~bpoN+1                     built for Debian N (FILE's VERSION_ID; FILE
#                                  is /etc/os-release unless given, a cross
#                                  build's root's otherwise), as Debian's own
#                                  backports are, for CODENAME-backports: a
#                                  build for 13 sorts above the same for 12,
#                                  and both below it for unstable or testing
#                                  (no VERSION_ID: no suffix, the changelog's
#                                  distribution).
set -euo pipefail
usage="usage: $0 [--entry] [--os-release FILE] [--picture PATH]"
entry=0 os_release=/etc/os-release picture=
while [ $# -gt 0 ]; do
  case $1 in
    --entry) entry=1; shift ;;
    --os-release) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; os_release=$2; shift 2 ;;
    --picture) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; picture=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
source_dir=$(cd "$(dirname "$0")/.." && pwd -P)
changelog=$source_dir/debian/changelog
utc() { TZ=UTC date -d "@$1" "$2"; }

release=$(sed -n '1s/^cvdemos (\([^)]*\)) \([^;]*\);.*/\1/p' "$changelog")
distribution=$(sed -n '1s/^cvdemos (\([^)]*\)) \([^;]*\);.*/\2/p' "$changelog")
[ -n "$release" ] || { echo "package-version: no version on debian/changelog's first line" >&2; exit 1; }
release_time=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$changelog" | head -n 1)
release_time=$(date -d "$release_time" +%s)
now=$(date +%s)

version=$release
notes=()
# (A clone of another user's, built with sudo, is read all the same.)
git() { command git -c safe.directory="$source_dir" -C "$source_dir" "$@"; }
if command -v git >/dev/null && git rev-parse --show-toplevel 2>/dev/null | grep -qxF "$source_dir"; then
  commit=$(git rev-parse --short=7 HEAD)
  commit_time=$(git log -1 --format=%ct HEAD)
  version+="+git$(utc "$commit_time" +%Y%m%d.%H%M%S).$commit"
  notes+=("A build of commit $commit ($(utc "$commit_time" '+%F %T') UTC)")
  # What the build copies and git would not ignore, changed or new.
  if [ -n "$(git status --porcelain)" ]; then
    local_build=1
    notes+=("with changes not committed")
  fi
  time=$commit_time
else
  local_build=1
  notes+=("A build of a tree without git's history")
fi
if [ -n "$picture" ]; then
  local_build=1
  notes+=("for another picture")
fi
if [ "${local_build:-0}" = 1 ]; then
  version+="+local$(utc "$now" +%Y%m%d.%H%M%S)"
  time=$now
fi
[ -z "$picture" ] || version+="+picture.$(printf '%s' "$picture" | sha256sum | cut -c1-8)"

# The release built for.
if [ -r "$os_release" ]; then
  os_id=$(sed -n 's/^ID="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$os_release")
  os_version=$(sed -n 's/^VERSION_ID="\{0,1\}\([0-9]*\)"\{0,1\}$/\1/p' "$os_release")
  os_codename=$(sed -n 's/^VERSION_CODENAME="\{0,1\}\([a-z]*\)"\{0,1\}$/\1/p' "$os_release")
  if [ "$os_id" = debian ] && [ -n "$os_version" ] && [ -n "$os_codename" ]; then
    version+="~bpo${os_version}+1"
    distribution=$os_codename-backports
    notes+=("for Debian $os_version")
  fi
fi

if [ "$entry" = 0 ]; then
  echo "$version"
  exit 0
fi
# A changelog's entries are in time order.
[ "$time" -gt "$release_time" ] || time=$((release_time + 1))
maintainer=$(sed -n 's/^MAINTAINER=//p' "$source_dir/identity.conf")
[ -n "$maintainer" ] || { echo "package-version: identity.conf has no MAINTAINER" >&2; exit 1; }
note=${notes[0]}
for n in "${notes[@]:1}"; do note+=", $n"; done
echo "cvdemos ($version) $distribution; urgency=medium"
echo
printf '%s.\n' "$note" | fold -s -w 74 | sed -e 's/ *$//' -e '1s/^/  * /' -e '2,$s/^/    /'
echo
echo " -- $maintainer  $(LC_ALL=C utc "$time" -R)"
echo
