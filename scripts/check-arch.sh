#!/usr/bin/env bash
# Checks the project on Debian's release architectures as a user of each, or
# Debian's build machine for it, would: in a root of that architecture (run
# by qemu-user; natively for amd64 and i386), the build with its tests (the
# default preset), the unit and docs tests, the tint's bytes against amd64's,
# and the package built with its tests on (scripts/package.sh:
# dpkg-buildpackage -us -uc, lintian). Needs root.
#   scripts/check-arch.sh [ARCH[:RELEASE]...]
# ARCH: amd64 arm64 armel armhf i386 ppc64el riscv64 s390x (default: all).
# RELEASE: 12, 13, bookworm or trixie; by default Debian 13, but 12 for
# armel, ppc64el and s390x, whose Debian 13 roots this machine's mirror
# cannot make (point-release files it does not serve), and both for arm64.
# amd64 is always checked too: its tint is the one the others are compared
# with.
# arm64 runs the README's whole test command (scripts/test.sh: window tests
# and the asan stage included, EMULATED=1) in place of the unit and docs
# tests, on its share of this machine's processors. Elsewhere the window
# tests are left out: under emulation the programs, Xvfb and the compositors
# are many times slower; they run on amd64 (scripts/test.sh) and arm64.
# Environment: ARCH_ROOTS, where the roots are made and kept for the next run
# (default /var/tmp/cvdemos-arch); ARCH_JOBS, build jobs in each root
# (default: this machine's processors shared out, at least 2).
# The committed HEAD is checked, as a fresh clone would be. The machine is
# left as it was: what this script mounts it unmounts, the binary formats it
# registers it unregisters.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
me=check-arch
[ "$(id -u)" -eq 0 ] || { echo "$me: run as root (debootstrap, chroot, mount)" >&2; exit 2; }
[ $# -gt 0 ] || set -- amd64 arm64 armel armhf i386 ppc64el riscv64 s390x

# default_release ARCH: the releases checked when none is named.
default_release() {
  case $1 in
    arm64) echo bookworm trixie ;;
    armel | ppc64el | s390x) echo bookworm ;;
    *) echo trixie ;;
  esac
}
# runs_whole ARCH: true where the whole test command runs, window tests included.
runs_whole() { [ "$1" = arm64 ]; }
# qemu_of ARCH: the emulator's name for it; empty where this machine runs it.
qemu_of() {
  case $1 in
    amd64 | i386) ;;
    arm64) echo aarch64 ;;
    armel | armhf) echo arm ;;
    ppc64el) echo ppc64le ;;
    riscv64 | s390x) echo "$1" ;;
  esac
}

checks=()  # ARCH-RELEASE, amd64's first
add_check() {
  local c
  for c in "${checks[@]}"; do [ "$c" = "$1" ] && return; done
  checks+=("$1")
}
requested=()
for a in "$@"; do
  arch=${a%%:*}
  case $arch in
    amd64 | arm64 | armel | armhf | i386 | ppc64el | riscv64 | s390x) ;;
    *) echo "$me: unknown architecture '$arch' (amd64 arm64 armel armhf i386 ppc64el riscv64 s390x)" >&2; exit 2 ;;
  esac
  if [ "$a" != "$arch" ]; then
    case ${a#*:} in
      12 | bookworm) requested+=("$arch-bookworm") ;;
      13 | trixie) requested+=("$arch-trixie") ;;
      *) echo "$me: unknown release '${a#*:}' (12, 13, bookworm or trixie)" >&2; exit 2 ;;
    esac
  else
    for release in $(default_release "$arch"); do requested+=("$arch-$release"); done
  fi
done
reference=amd64-trixie
for c in "${requested[@]}"; do [[ $c == amd64-* ]] && reference=$c; done
roots=${ARCH_ROOTS:-/var/tmp/cvdemos-arch}
head=$(git rev-parse HEAD)
# amd64's tint from an earlier run on this commit serves again.
[ "$(cat "$roots/$reference.tint.commit" 2>/dev/null)" = "$head" ] && [ -e "$roots/$reference.tint" ] ||
  add_check "$reference"
for c in "${requested[@]}"; do add_check "$c"; done

jobs=${ARCH_JOBS:-$(( $(nproc) / ${#checks[@]} ))}
[ "$jobs" -ge 2 ] || jobs=2
mirror=http://deb.debian.org/debian
mkdir -p "$roots"

# Installed only when missing: apt is left alone on a machine that has them.
command -v debootstrap >/dev/null && command -v update-binfmts >/dev/null && [ -e /usr/bin/qemu-arm-static ] ||
  scripts/install-deps.sh debootstrap qemu-user-static binfmt-support >/dev/null

# ---- undone on exit, in reverse order ------------------------------------------
undo=()
cleanup() {
  local i
  for ((i = ${#undo[@]} - 1; i >= 0; i--)); do eval "${undo[i]}" || echo "$me: could not undo: ${undo[i]}" >&2; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

binfmt=/proc/sys/fs/binfmt_misc
if ! mountpoint -q "$binfmt"; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
  undo+=("umount '$binfmt'")
fi
for c in "${checks[@]}"; do
  q=$(qemu_of "${c%-*}")
  if [ -n "$q" ] && [ ! -e "$binfmt/qemu-$q" ]; then
    update-binfmts --enable "qemu-$q"
    undo+=("echo -1 > '$binfmt/qemu-$q'")
  fi
done

# mount_in ARGS... TARGET: mount ARGS... TARGET, unmounted on exit.
mount_in() {
  local target=${*: -1}
  mount "$@"
  undo+=("umount '$target'")
}

# ---- one architecture ----------------------------------------------------------------
# Output of each goes to ROOTS/ARCH-RELEASE.log; the summary to stdout.

# say WORDS: a step, with the time it starts.
say() { echo "== $(date -u +%T) $*"; }

# make_root ARCH-RELEASE: a minimal Debian of that architecture and release in
# ROOTS/ARCH-RELEASE, kept for later runs.
make_root() {
  local arch=${1%-*} release=${1#*-} root=$roots/$1
  if [ ! -e "$root/usr/bin/apt-get" ] && [ ! -d "$root/debootstrap" ]; then
    say "$1: debootstrap --foreign"
    debootstrap --arch="$arch" --foreign --variant=minbase "$release" "$root" "$mirror"
  fi
  if [ -d "$root/debootstrap" ]; then
    say "$1: second stage$([ -n "$(qemu_of "$arch")" ] && echo " under qemu-user")"
    chroot "$root" /debootstrap/debootstrap --second-stage
  fi
  [ "$(chroot "$root" dpkg --print-architecture)" = "$arch" ]
}

check() {
  local name=$1 root=$roots/$1 emulated=1
  [ -n "$(qemu_of "${1%-*}")" ] || emulated=0

  say "$name: the committed HEAD in /root/cvdemos"
  rm -rf "$root/root/cvdemos"
  mkdir -p "$root/root/cvdemos"
  git -C "$source_dir" archive HEAD | tar -x -C "$root/root/cvdemos"

  if runs_whole "${1%-*}"; then
    # LeakSanitizer cannot run under qemu-user. Debian 13's AddressSanitizer
    # cannot run under Debian 12's qemu-user (7.2) at all: a program built
    # with it takes all the memory there is until it is killed.
    local skip=0
    [ "${1#*-}" = trixie ] && [ "$(qemu-aarch64-static --version | grep -oE '[0-9]+' | head -1)" -lt 8 ] && skip=1
    say "$name: EMULATED=1 SKIP_ASAN=$skip bash scripts/test.sh on processors $(cpus_of "$1") (no leak checks:" \
      "LeakSanitizer cannot run under qemu-user$([ $skip = 1 ] && echo ", nor this AddressSanitizer under this qemu");" \
      "a failed test is tried again)"
    in_root "$root" "apt-get update -q && cd /root/cvdemos && EMULATED=1 SKIP_ASAN=$skip taskset --cpu-list $(cpus_of "$1") bash scripts/test.sh"
    in_root "$root" "gcc -dumpfullversion; dpkg-query -W libopencv-core-dev; getconf LONG_BIT"
  else
    say "$name: the packages the build and its tests need"
    in_root "$root" "cd /root/cvdemos && apt-get update -q && scripts/install-deps.sh build >/dev/null && dpkg -l | grep -c '^ii'"
    in_root "$root" "gcc -dumpfullversion; dpkg-query -W libopencv-core-dev; getconf LONG_BIT"

    say "$name: the default preset, built with its tests ($jobs jobs)"
    in_root "$root" "cd /root/cvdemos && cmake --preset default >/dev/null && cmake --build --preset default --parallel $jobs >/dev/null"

    # Under the emulator the tests may take four times as long.
    local patience=1
    [ "$emulated" = 1 ] && patience=4
    say "$name: ctest -L unit, then -L docs"
    in_root "$root" "cd /root/cvdemos && export TEST_PATIENCE=$patience &&
      ctest --preset default -L unit -j$jobs --output-on-failure --repeat until-pass:3 &&
      ctest --preset default -L docs -j$jobs --output-on-failure"
  fi
  in_root "$root" "cd /root/cvdemos && build/tests/saturate_sv-test --gtest_filter='*VectorUnit*' | grep -E 'SKIPPED|OK|FAILED|runs on|Expected' || true"

  say "$name: the tint's bytes"
  in_root "$root" "cd /root/cvdemos && build/tests/tint-cases /root/tint.bin >/root/tint.txt && tail -n 1 /root/tint.txt"
  cp "$root/root/tint.bin" "$roots/$name.tint"
  cp "$root/root/tint.txt" "$roots/$name.tint.txt"
  echo "$head" >"$roots/$name.tint.commit"

  say "$name: the package, built with its tests (scripts/package.sh), installed"
  in_root "$root" "cd /root/cvdemos && DEB_BUILD_OPTIONS=parallel=$jobs bash scripts/package.sh | tail -n 3 &&
    apt-get install -y -q ./dist/cvdemos_*_$(chroot "$root" dpkg --print-architecture).deb >/dev/null &&
    dpkg -s cvdemos | grep -E '^(Version|Architecture):'"
  say "$name: passed"
}

# cpus_of ARCH-RELEASE: its share of this machine's processors, as a list for
# taskset (the whole test command sizes its jobs by what nproc counts there).
cpus_of() {
  local i share=$(( $(nproc) / ${#checks[@]} ))
  [ "$share" -ge 1 ] || share=1
  for i in "${!checks[@]}"; do
    [ "${checks[i]}" = "$1" ] && echo "$(( i * share % $(nproc) ))-$(( i * share % $(nproc) + share - 1 ))"
  done
}

# in_root ROOT COMMAND: COMMAND in ROOT as CI runs the test command (i386's
# with the 32-bit machine name it would have).
in_root() {
  local personality=()
  [ "$(chroot "$1" dpkg --print-architecture)" = i386 ] && personality=(setarch i686)
  "${personality[@]}" chroot "$1" /usr/bin/env -i HOME=/root \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 CI=true DEBIAN_FRONTEND=noninteractive \
    bash -c "set -eo pipefail; $2" </dev/null
}

# run_each STEP: STEP for every check at once, each into its log. Prints the
# checks that failed, with the end of their logs; the others go on.
failed=()
run_each() {
  local step=$1 pids=() i
  for c in "${checks[@]}"; do
    "$step" "$c" >>"$roots/$c.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!checks[@]}"; do
    wait "${pids[i]}" && continue
    echo "${checks[i]}: FAILED ($step), the end of $roots/${checks[i]}.log:"
    tail -n 40 "$roots/${checks[i]}.log" | sed 's/^/  /'
    failed+=("${checks[i]}")
  done
}

for c in "${checks[@]}"; do : >"$roots/$c.log"; rm -f "$roots/$c.tint" "$roots/$c.tint.txt" "$roots/$c.tint.commit"; done
run_each make_root
ok=()
for c in "${checks[@]}"; do
  [[ " ${failed[*]} " == *" $c "* ]] && continue
  ok+=("$c")
  root=$roots/$c
  mount_in -t proc proc "$root/proc"
  mount_in -t sysfs -o ro sysfs "$root/sys"
  mount_in --bind /dev "$root/dev"
  mount_in --bind /dev/pts "$root/dev/pts"
  mount_in -t tmpfs tmpfs "$root/dev/shm"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
done
checks=("${ok[@]}")
run_each check

# The tint's bytes, each against amd64's.
for c in "${requested[@]}"; do
  [[ " ${checks[*]} " == *" $c "* ]] || continue
  [ "$c" = "$reference" ] && continue
  [ -e "$roots/$c.tint" ] || continue
  if [ ! -e "$roots/$reference.tint" ]; then
    echo "$c: the tint not compared: $reference's is missing"
  elif cmp -s "$roots/$c.tint" "$roots/$reference.tint"; then
    echo "$c: the tint byte for byte $reference's ($(tail -n 1 "$roots/$c.tint.txt"), $(stat -c %s "$roots/$c.tint") bytes)"
  else
    echo "$c: FAILED, the tint differs from $reference's in these cases:"
    diff "$roots/$reference.tint.txt" "$roots/$c.tint.txt" | grep '^>' | head -n 20 | sed 's/^/  /'
    failed+=("$c")
  fi
done

for c in "${checks[@]}"; do
  if [[ " ${failed[*]} " == *" $c "* ]]; then echo "$c: FAILED ($roots/$c.log)"; else echo "$c: passed ($roots/$c.log)"; fi
  grep -E '^== |tests passed|tests failed' "$roots/$c.log" | sed 's/^/  /'
done
[ ${#failed[@]} -eq 0 ]
