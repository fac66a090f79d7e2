#!/usr/bin/env bash
# Checks the project on arm64 as the user of such a board would, for each
# Debian release named (12, 13, or bookworm, trixie): in an arm64 root run by
# qemu-user, the README's test command (scripts/test.sh), then the package
# (scripts/package.sh), installed with apt. Needs root.
#   scripts/check-arm64.sh [RELEASE...]        (default: 12 13)
# Environment: ARM64_ROOTS, where the roots are made and kept for the next
# run (default /var/tmp/cvdemos-arm64). The releases run at once, each on its
# share of this machine's processors.
# The committed HEAD is checked, as a fresh clone would be. The machine is
# left as it was: what this script mounts it unmounts, the binary format it
# registers it unregisters.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
[ "$(id -u)" -eq 0 ] || { echo "check-arm64: run as root (debootstrap, chroot, mount)" >&2; exit 2; }
[ $# -gt 0 ] || set -- 12 13
releases=()
for r in "$@"; do
  case $r in
    12 | bookworm) releases+=(bookworm) ;;
    13 | trixie) releases+=(trixie) ;;
    *) echo "check-arm64: unknown release '$r' (12, 13, bookworm or trixie)" >&2; exit 2 ;;
  esac
done
roots=${ARM64_ROOTS:-/var/tmp/cvdemos-arm64}
share=$(( $(nproc) / ${#releases[@]} ))
[ "$share" -ge 1 ] || share=1
mirror=http://deb.debian.org/debian
mkdir -p "$roots"

scripts/install-deps.sh debootstrap qemu-user-static binfmt-support >/dev/null

# ---- undone on exit, in reverse order ------------------------------------------
undo=()
cleanup() {
  local i
  for ((i = ${#undo[@]} - 1; i >= 0; i--)); do eval "${undo[i]}" || echo "check-arm64: could not undo: ${undo[i]}" >&2; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

binfmt=/proc/sys/fs/binfmt_misc
if ! mountpoint -q "$binfmt"; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
  undo+=("umount '$binfmt'")
fi
if [ ! -e "$binfmt/qemu-aarch64" ]; then
  update-binfmts --enable qemu-aarch64
  undo+=("echo -1 > '$binfmt/qemu-aarch64'")
fi

# mount_in ARGS... TARGET: mount ARGS... TARGET, unmounted on exit.
mount_in() {
  local target=${*: -1}
  mount "$@"
  undo+=("umount '$target'")
}

# ---- one release -------------------------------------------------------------------
# Output of each goes to ROOTS/RELEASE.log; the summary to stdout.

# say WORDS: a step, with the time it starts.
say() { echo "== $(date -u +%T) $*"; }

# make_root RELEASE: a minimal arm64 Debian in ROOTS/RELEASE, kept for later runs.
make_root() {
  local release=$1 root=$roots/$1
  if [ ! -e "$root/usr/bin/apt-get" ] && [ ! -d "$root/debootstrap" ]; then
    say "$release: debootstrap --foreign"
    debootstrap --arch=arm64 --foreign --variant=minbase "$release" "$root" "$mirror"
  fi
  if [ -d "$root/debootstrap" ]; then
    say "$release: second stage under qemu-user"
    chroot "$root" /debootstrap/debootstrap --second-stage
  fi
  [ "$(chroot "$root" dpkg --print-architecture)" = arm64 ]
}

check() {
  local release=$1 root=$roots/$1

  say "$release: the committed HEAD in /root/cvdemos"
  rm -rf "$root/root/cvdemos"
  mkdir -p "$root/root/cvdemos"
  git -C "$source_dir" archive HEAD | tar -x -C "$root/root/cvdemos"

  # LeakSanitizer cannot run under qemu-user. Debian 13's AddressSanitizer
  # cannot run under Debian 12's qemu-user (7.2) at all: a program built
  # with it takes all the memory there is until it is killed.
  local skip=0
  [ "$release" = trixie ] && [ "$(qemu-aarch64-static --version | grep -oE '[0-9]+' | head -1)" -lt 8 ] && skip=1
  say "$release: EMULATED=1 SKIP_ASAN=$skip bash scripts/test.sh (no leak checks: LeakSanitizer" \
    "cannot run under qemu-user$([ $skip = 1 ] && echo ", nor this AddressSanitizer under this qemu");" \
    "a failed test is tried again)"
  in_root "$root" "cd /root/cvdemos && EMULATED=1 SKIP_ASAN=$skip bash scripts/test.sh"

  say "$release: the package, built and installed"
  in_root "$root" "cd /root/cvdemos && bash scripts/package.sh &&
    apt-get install -y -q ./dist/cvdemos_*_arm64.deb && dpkg -s cvdemos | grep -E '^(Version|Architecture|Depends):' &&
    file -L /usr/bin/outliner /usr/bin/livetint"
  say "$release: passed"
}

# in_root ROOT COMMAND: COMMAND in ROOT as CI runs the test command, on the
# processors of ROOT's release (nproc inside counts those).
in_root() {
  taskset --cpu-list "$(cpus_of "$1")" chroot "$1" /usr/bin/env -i HOME=/root \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 CI=true DEBIAN_FRONTEND=noninteractive \
    bash -c "$2" </dev/null
}

# cpus_of ROOT: the processors of ROOT's release, as a list for taskset.
cpus_of() {
  local i
  for i in "${!releases[@]}"; do
    [ "$1" = "$roots/${releases[i]}" ] && echo "$((i * share))-$((i * share + share - 1))"
  done
}

# run_each STEP: STEP for every release at once, each into its log; fails
# when one of them fails, showing the end of its log.
run_each() {
  local step=$1 pids=() i failed=0
  for release in "${releases[@]}"; do
    "$step" "$release" >>"$roots/$release.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!releases[@]}"; do
    wait "${pids[i]}" && continue
    echo "arm64 ${releases[i]}: FAILED, the end of $roots/${releases[i]}.log:"
    tail -n 40 "$roots/${releases[i]}.log"
    failed=1
  done
  return "$failed"
}

for release in "${releases[@]}"; do : >"$roots/$release.log"; done
run_each make_root
for release in "${releases[@]}"; do
  root=$roots/$release
  mount_in -t proc proc "$root/proc"
  mount_in -t sysfs -o ro sysfs "$root/sys"
  mount_in --bind /dev "$root/dev"
  mount_in --bind /dev/pts "$root/dev/pts"
  mount_in -t tmpfs tmpfs "$root/dev/shm"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
done

pids=()
for release in "${releases[@]}"; do
  check "$release" >>"$roots/$release.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!releases[@]}"; do
  if wait "${pids[i]}"; then
    echo "arm64 ${releases[i]}: passed ($roots/${releases[i]}.log)"
  else
    echo "arm64 ${releases[i]}: FAILED, the end of $roots/${releases[i]}.log:"
    tail -n 40 "$roots/${releases[i]}.log"
    failed=1
  fi
  grep -E '^== |tests passed|tests failed' "$roots/${releases[i]}.log" | sed 's/^/  /'
done
exit "$failed"
