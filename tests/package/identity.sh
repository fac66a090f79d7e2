#!/usr/bin/env bash
# tests/package/identity.sh WORK_DIR: an uploader's change of identity.conf,
# in a copy of the files that hold the identity (in WORK_DIR): before
# scripts/identity.sh runs, its check fails and names each file; after, the
# check passes and every file holds the new maintainer, home page, clone URL
# and AppStream id (the metainfo renamed for it), none the old ones.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 WORK_DIR" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
rm -rf "$work"
mkdir -p "$work"
metainfo=$(cd "$source_dir" && ls -- */*.metainfo.xml)
(cd "$source_dir" && tar -cf - identity.conf scripts/identity.sh debian/control debian/copyright "$metainfo") |
  tar -C "$work" -xf -
failed=0
fail() { echo "FAIL: $*"; failed=1; }

sed -i -e 's|^MAINTAINER=.*|MAINTAINER=Ada Uploader <ada@cvdemos.test>|' \
  -e 's|^HOMEPAGE=.*|HOMEPAGE=https://cvdemos.test/home|' \
  -e 's|^CLONE_URL=.*|CLONE_URL=https://git.cvdemos.test/cvdemos.git|' \
  -e 's|^APPSTREAM_ID=.*|APPSTREAM_ID=test.cvdemos.livetint|' "$work/identity.conf"
report=$("$work/scripts/identity.sh" --check) && fail "the check passed before the files were written"
for file in debian/control debian/copyright "$metainfo"; do
  grep -qF "$file" <<<"$report" || fail "the check does not name $file"
done

"$work/scripts/identity.sh" >/dev/null
"$work/scripts/identity.sh" --check >/dev/null || fail "the check fails after scripts/identity.sh"
new_metainfo=$(dirname "$work/$metainfo")/test.cvdemos.livetint.metainfo.xml
[ -f "$new_metainfo" ] && [ ! -e "$work/$metainfo" ] || fail "the metainfo is not renamed for its id"
expect() {  # expect FILE TEXT
  grep -qxF -- "$2" "$1" || fail "$(basename "$1") lacks: $2"
}
expect "$work/debian/control" "Maintainer: Ada Uploader <ada@cvdemos.test>"
expect "$work/debian/control" "Homepage: https://cvdemos.test/home"
expect "$work/debian/control" "Vcs-Git: https://git.cvdemos.test/cvdemos.git"
expect "$work/debian/copyright" "Upstream-Contact: Ada Uploader <ada@cvdemos.test>"
expect "$work/debian/copyright" "Source: https://cvdemos.test/home"
expect "$new_metainfo" "  <id>test.cvdemos.livetint</id>"
expect "$new_metainfo" '  <developer id="test.cvdemos">'
expect "$new_metainfo" '  <url type="homepage">https://cvdemos.test/home</url>'
old_homepage=$(sed -n 's/^HOMEPAGE=//p' "$source_dir/identity.conf")
old_address=$(sed -n 's/^MAINTAINER=.*<\(.*\)>$/\1/p' "$source_dir/identity.conf")
! grep -rlF -e "$old_homepage" -e "$old_address" "$work/debian" "$new_metainfo" || fail "the old identity is left"
[ "$failed" -eq 0 ] && echo "identity check passed"
exit "$failed"
