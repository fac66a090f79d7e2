#!/usr/bin/env bash
# tests/package/check.sh WORK_DIR [CMAKE_ARG...]: builds the package as
# scripts/package.sh does (CMAKE_ARGs as scripts/build-deb.sh takes them), in
# WORK_DIR, and checks what a user installs: the exact file list with
# owners and modes, Depends computed and free of -dev packages, and lintian
# without errors (nor any complaint about the manual pages).
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 WORK_DIR [CMAKE_ARG...]" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
shift
mkdir -p "$work"
"$source_dir"/scripts/build-deb.sh "$work/build" "$work/dist" "$@" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }
deb=$(ls "$work"/dist/cvdemos_*.deb)
failed=0
fail() { echo "FAIL: $*"; failed=1; }

expected='drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/duopane
-rwxr-xr-x root/root ./usr/bin/livetint
-rwxr-xr-x root/root ./usr/bin/outliner
-rwxr-xr-x root/root ./usr/bin/tripane
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/cvdemos/
-rw-r--r-- root/root ./usr/share/doc/cvdemos/README.md
-rw-r--r-- root/root ./usr/share/doc/cvdemos/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/cvdemos/copyright
drwxr-xr-x root/root ./usr/share/doc/cvdemos/examples/
-rw-r--r-- root/root ./usr/share/doc/cvdemos/examples/sample.jpg
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/duopane.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/livetint.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/outliner.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tripane.1.gz'
listing=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3)
[ "$listing" = "$expected" ] ||
  fail "file list differs:"$'\n'"$(diff <(echo "$expected") <(echo "$listing"))"

# The version, and so the file name, names the Debian release it is for.
# (A cross build's release is its target root's.)
sysroot=$(sed -n 's/^set(CPACK_CVDEMOS_SYSROOT "\(.*\)")$/\1/p' "$work/build/CPackConfig.cmake")
release=$(. "$sysroot/etc/os-release" && echo "$VERSION_ID")
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "1.0+deb$release" ] || fail "version $version, not 1.0+deb$release"
case $(basename "$deb") in
  "cvdemos_1.0+deb${release}_$(dpkg-deb -f "$deb" Architecture).deb") ;;
  *) fail "file name $(basename "$deb") does not name version 1.0+deb$release" ;;
esac
# The sample shipped is the sample in the sources.
cmp -s <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/cvdemos/examples/sample.jpg) \
  "$source_dir/docs/sample.jpg" || fail "examples/sample.jpg is not docs/sample.jpg"
# Named for the architecture it says it is for (lintian below checks that
# the programs are of that architecture).
arch=$(dpkg-deb -f "$deb" Architecture)
echo "Architecture: $arch"
[[ $(basename "$deb") == *_"$arch".deb ]] || fail "$(basename "$deb") is not named for $arch"

# dpkg-shlibdeps ran (libc6 and OpenCV's runtime are there), and named no -dev.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(echo "$depends" | tr ',|' '\n\n' | awk '{ print $1 }')
grep -qx libc6 <<<"$names" || fail "Depends lacks libc6"
grep -q '^libopencv-core' <<<"$names" || fail "Depends lacks OpenCV's core"
! grep -- '-dev$' <<<"$names" || fail "Depends names a -dev package"

# Errors are found below, so lintian itself fails only when it cannot run.
report=$(lintian --fail-on none "$deb" 2>/dev/null) || fail "lintian did not run"
[ -z "$report" ] || echo "$report"
# A tag of any level that points into usr/share/man is about a manual page.
! grep -E '^E: |\[usr/share/man/' <<<"$report" >/dev/null ||
  fail "lintian: errors or complaints about manual pages"

[ "$failed" -eq 0 ] && echo "package check passed: $deb"
exit "$failed"
