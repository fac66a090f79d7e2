#!/usr/bin/env bash
# tests/package/check.sh WORK_DIR [CMAKE_ARG...]: builds the package in
# WORK_DIR as scripts/package.sh does (dpkg-buildpackage, through
# scripts/dpkg-build.sh), and checks what a user installs: the exact file
# list with owners and modes, the version (the changelog's, as
# scripts/package-version.sh makes it for this tree and release), Depends
# computed and free of -dev packages, Recommends qtwayland5, a debug-symbol
# package, lintian --pedantic without errors or warnings, and that a build
# for another picture reads it and installs over the first. With CMAKE_ARGs (a cross
# build's toolchain and root), the package is CPack's (scripts/build-deb.sh)
# for that target.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 WORK_DIR [CMAKE_ARG...]" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
shift
mkdir -p "$work"
cross=$(($# > 0))
# The tests ran already; the build's own run of them is left out here.
export DEB_BUILD_OPTIONS="nocheck${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
if [ "$cross" = 1 ]; then
  "$source_dir"/scripts/build-deb.sh "$work/build" "$work/dist" "$@" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
  deb=$(ls "$work"/dist/cvdemos_*.deb)
  sysroot=$(sed -n 's/^set(CPACK_CVDEMOS_SYSROOT "\(.*\)")$/\1/p' "$work/build/CPackConfig.cmake")
else
  "$source_dir"/scripts/dpkg-build.sh "$work/dpkg" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
  deb=$(ls "$work"/dpkg/cvdemos_*.deb)
  sysroot=
fi
failed=0
fail() { echo "FAIL: $*"; failed=1; }

expected='drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/duopane
-rwxr-xr-x root/root ./usr/bin/livetint
-rwxr-xr-x root/root ./usr/bin/outliner
-rwxr-xr-x root/root ./usr/bin/tripane
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/duopane.desktop
-rw-r--r-- root/root ./usr/share/applications/livetint.desktop
-rw-r--r-- root/root ./usr/share/applications/outliner.desktop
-rw-r--r-- root/root ./usr/share/applications/tripane.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/cvdemos/
-rw-r--r-- root/root ./usr/share/doc/cvdemos/README.md
-rw-r--r-- root/root ./usr/share/doc/cvdemos/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/cvdemos/copyright
drwxr-xr-x root/root ./usr/share/doc/cvdemos/examples/
-rw-r--r-- root/root ./usr/share/doc/cvdemos/examples/sample.jpg
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/livetint.svg
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/duopane.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/livetint.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/outliner.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tripane.1.gz
drwxr-xr-x root/root ./usr/share/metainfo/
-rw-r--r-- root/root ./usr/share/metainfo/'$(sed -n 's/^APPSTREAM_ID=//p' "$source_dir/identity.conf").metainfo.xml
listing=$(dpkg-deb -c "$deb" | awk '$6 != "./" { print $1, $2, $6 }' | LC_ALL=C sort -k3)
[ "$listing" = "$expected" ] ||
  fail "file list differs:"$'\n'"$(diff <(echo "$expected") <(echo "$listing"))"

# The version, and so the file name: this tree's, for the Debian release it
# is built on (a cross build's: its target root's), above the changelog's.
release=$(. "$sysroot/etc/os-release" && echo "$VERSION_ID")
expected_version=$("$source_dir"/scripts/package-version.sh --os-release "$sysroot/etc/os-release")
version=$(dpkg-deb -f "$deb" Version)
echo "Version: $version"
# (A build's own time stands in it where the tree has changes.)
[ "${version%+local*}" = "${expected_version%+local*}" ] || fail "version $version, not $expected_version"
if [ -n "$release" ]; then
  [[ $version == *~bpo${release}+1 ]] || fail "version $version does not name Debian $release"
else  # unstable or testing: the changelog's own distribution, no backport's suffix
  [[ $version != *~bpo* ]] || fail "version $version has a backport's suffix"
fi
released=$(sed -n '1s/^cvdemos (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")
dpkg --compare-versions "$version" gt "$released" || fail "$version does not sort above $released"
case $(basename "$deb") in
  "cvdemos_${version}_$(dpkg-deb -f "$deb" Architecture).deb") ;;
  *) fail "file name $(basename "$deb") does not name version $version" ;;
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
# Qt's Wayland platform, which libqt5gui5 only recommends: without it the
# programs cannot start where Wayland alone is offered.
[ "$(dpkg-deb -f "$deb" Recommends)" = qtwayland5 ] || fail "Recommends is not qtwayland5"

if [ "$cross" = 1 ]; then
  # Errors are found below, so lintian itself fails only when it cannot run.
  report=$(lintian --fail-on none "$deb" 2>/dev/null) || fail "lintian did not run"
  [ -z "$report" ] || echo "$report"
  # A tag of any level that points into usr/share/man is about a manual page.
  ! grep -E '^E: |\[usr/share/man/' <<<"$report" >/dev/null ||
    fail "lintian: errors or complaints about manual pages"
else
  # The source package, both binary packages and the upload, as Debian
  # checks them.
  ls "$work"/dpkg/cvdemos-dbgsym_"$version"_"$arch".deb >/dev/null || fail "no debug-symbol package"
  # The source package has the binary's version: one changelog gives both.
  source_version=$(sed -n 's/^Version: //p' "$work"/dpkg/cvdemos_*.dsc)
  [ "$source_version" = "$version" ] || fail "source version $source_version, binary $version"
  report=$(lintian --pedantic -I --fail-on none "$work"/dpkg/cvdemos_*.changes 2>/dev/null) ||
    fail "lintian did not run"
  [ -z "$report" ] || echo "$report"
  ! grep -E '^[EW]: ' <<<"$report" >/dev/null || fail "lintian: errors or warnings"
  # Standards-Version is the one this release's lintian knows as current (a
  # newer one is no warning in a backport; out of date is only an info).
  ! grep -E -- '-standards-version' <<<"$report" >/dev/null || fail "lintian: Standards-Version not current"
  # dpkg-buildflags alone optimise: no build type adds flags of its own.
  compiles=$(grep -E -- ' -c [^ ]+\.(cpp|c)$' "$work/build.log") || fail "no compile in the build log"
  ! grep -v -- ' -O2 ' <<<"$compiles" >/dev/null || fail "a compile without dpkg-buildflags' -O2"
  ! grep -E -- ' -O3 | -DNDEBUG ' <<<"$compiles" >/dev/null || fail "a build type's flags in a compile"

  # Built for another picture: the programs and the pages name it, and its
  # version sorts above the usual one, so apt installs it over that.
  picture="/var/tmp/cvdemos-check/my picture.jpg"  # a path, never written
  "$source_dir"/scripts/dpkg-build.sh "$work/picture" "$picture" >"$work/picture.log" 2>&1 ||
    { cat "$work/picture.log"; exit 1; }
  other=$(ls "$work"/picture/cvdemos_*.deb)
  other_version=$(dpkg-deb -f "$other" Version)
  echo "Version for $picture: $other_version"
  dpkg --compare-versions "$other_version" gt "$version" ||
    fail "$other_version does not sort above $version"
  rm -rf "$work/picture/root"
  dpkg-deb -x "$other" "$work/picture/root"
  for program in outliner tripane duopane; do
    grep -qF "$picture" "$work/picture/root/usr/bin/$program" || fail "$program does not read $picture"
    zcat "$work/picture/root/usr/share/man/man1/$program.1.gz" | grep -qF 'my picture.jpg' ||
      fail "$program.1 does not name $picture"
  done
fi

[ "$failed" -eq 0 ] && echo "package check passed: $deb"
exit "$failed"
