#!/usr/bin/env bash
# Runs test programs of this build against a real ALSA sequencer: inside a
# throw-away virtual machine of Debian's own kernel, booted by QEMU under
# plain emulation, with the sequencer's modules and its "Midi Through"
# loopback port (snd-seq-dummy). This machine's kernel has no sound support;
# the VM's has. One boot runs every program given:
#   run_in_vm.sh CACHE [--with FILE]... -- PROGRAM [ARG]... [:: PROGRAM [ARG]...]
# CACHE keeps the kernel between runs. FILE is another program the tests
# start (it goes into the VM at its own path, with its libraries).
# Each program runs with PALOMET_TEST_MIDI=alsa; its output comes back on
# standard output. The status is the first failing program's, 0 when all
# passed, and 77 (skipped) when QEMU or busybox-static is not installed.
# Everything it starts it ends, by its id; it leaves only CACHE behind.
set -u
cache=$1
shift
extra=()
while [ "${1:-}" = "--with" ]; do
  extra+=("$(readlink -f "$2")")
  shift 2
done
[ "${1:-}" = "--" ] && shift

skip() {
  echo "SKIPPED: the ALSA suites need $1 (sudo apt-get install qemu-system-x86 busybox-static);"
  echo "they did not run."
  exit 77
}
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64"
[ -x /bin/busybox ] && /bin/busybox --list | grep -qx insmod || skip "a static busybox"

# The kernel that linux-image-amd64 depends on now, unpacked once and kept:
# its modules, and the ELF image inside its compressed bzImage, which boots
# at once where decompressing on the emulated processor takes half a minute.
package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
[ -n "$package" ] || { echo "run_in_vm.sh: apt-cache knows no linux-image-amd64" >&2; exit 1; }
kernel=$cache/$package
if [ ! -s "$kernel/vmlinux" ]; then
  mkdir -p "$cache"
  rm -rf "$kernel" "$kernel.part"
  mkdir -p "$kernel.part"
  (cd "$kernel.part" && apt-get download "$package" >/dev/null 2>&1) ||
    { echo "run_in_vm.sh: apt-get download $package failed" >&2; exit 1; }
  dpkg-deb -x "$kernel.part"/*.deb "$kernel.part/unpacked"
  vmlinuz=$(echo "$kernel.part"/unpacked/boot/vmlinuz-*)
  offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -n1 | cut -d: -f1)
  [ -n "$offset" ] || { echo "run_in_vm.sh: no xz image in $vmlinuz" >&2; exit 1; }
  tail -c +"$((offset + 1))" "$vmlinuz" | xz -dc --single-stream >"$kernel.part/vmlinux" 2>/dev/null
  mkdir -p "$kernel.part/modules"
  for module in soundcore snd snd-timer snd-seq-device snd-seq snd-seq-dummy snd-hrtimer; do
    find "$kernel.part/unpacked/lib/modules" -name "$module.ko" -exec cp {} "$kernel.part/modules/" \;
  done
  rm -rf "$kernel.part/unpacked" "$kernel.part"/*.deb
  mv "$kernel.part" "$kernel"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/palomet-vm.XXXXXX") || exit 1
# A ctest time-out kills this script outright (SIGKILL), so no trap runs: a
# watcher outside its process tree removes the folder once it is gone, and
# QEMU dies with it (its parent-death signal).
setsid -f sh -c 'while kill -0 "$0" 2>/dev/null; do sleep 1; done; rm -rf "$1"' \
  "$$" "$work" </dev/null >/dev/null 2>&1
qemu=
finish() {
  local status=$?
  trap '' HUP INT TERM
  [ -n "$qemu" ] && kill -KILL "$qemu" 2>/dev/null && wait "$qemu" 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The guest's root: busybox, the modules, ALSA's configuration, every
# program with the libraries the loader finds for it, at their own paths.
root=$work/root
mkdir -p "$root"/{bin,proc,sys,dev,tmp,root,etc,modules}
cp /bin/busybox "$root/bin/"
cp "$kernel"/modules/*.ko "$root/modules/"
mkdir -p "$root/usr/share/alsa" && cp /usr/share/alsa/alsa.conf "$root/usr/share/alsa/"
echo "root:x:0:0:root:/root:/bin/sh" >"$root/etc/passwd"
take() {
  mkdir -p "$root$(dirname "$1")"
  cp -L "$1" "$root$1"
  for lib in $(ldd "$1" 2>/dev/null | grep -o '/[^ ]*'); do
    [ -e "$root$lib" ] || { mkdir -p "$root$(dirname "$lib")" && cp -L "$lib" "$root$lib"; }
  done
}
for file in "${extra[@]}"; do take "$file"; done

# The sanitizers' options go into the guest as they are, and so do the
# suppression files they name.
sanitizers=""
for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  value=${!variable:-}
  [ -n "$value" ] || continue
  sanitizers+=" $variable='$value'"
  for file in $(echo "$value" | tr ':' '\n' | sed -n 's/^suppressions=//p'); do
    mkdir -p "$root$(dirname "$file")" && cp "$file" "$root$file"
  done
done

# The guest's /init: the modules in the order of their dependencies (no
# kmod here: insmod each), then each program, its output on the second
# serial port (raw, so that the kernel's lines stay on the first), each
# ending with its status.
{
  echo '#!/bin/busybox sh'
  echo '/bin/busybox --install -s /bin'
  echo 'export PATH=/bin HOME=/root TMPDIR=/tmp PALOMET_TEST_MIDI=alsa GTEST_COLOR=no'
  [ -n "$sanitizers" ] && echo "export$sanitizers"
  echo 'mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev'
  echo 'for m in soundcore snd snd-timer snd-seq-device snd-seq snd-seq-dummy snd-hrtimer; do'
  echo '  insmod /modules/$m.ko'
  echo 'done'
  echo 'stty -F /dev/ttyS1 raw -echo'
  echo 'exec >/dev/ttyS1 2>&1'
  echo 'cd /tmp'
} >"$root/init"
programs=0
command=()
flush() {
  [ "${#command[@]}" -eq 0 ] && return
  take "${command[0]}"
  local quoted=""
  for word in "${command[@]}"; do quoted+=" '${word//\'/\'\\\'\'}'"; done
  {
    echo "echo '=== run:$quoted'"
    echo "$quoted"
    echo 'echo "=== status $?"'
  } >>"$root/init"
  programs=$((programs + 1))
  command=()
}
for word in "$@"; do
  if [ "$word" = "::" ]; then
    flush
  elif [ "${#command[@]}" -eq 0 ]; then
    command+=("$(readlink -f "$word")") # the guest starts from its own folder
  else
    command+=("$word")
  fi
done
flush
echo 'poweroff -f' >>"$root/init"
chmod +x "$root/init"
(cd "$root" && find . | /bin/busybox cpio -o -H newc >"$work/image.cpio" 2>/dev/null)

# Kernel arguments that skip hardening checks halve the boot of a
# throw-away machine.
setpriv --pdeathsig KILL qemu-system-x86_64 -accel tcg -cpu max -m 1024 -smp 2 -nographic \
  -nodefaults -no-reboot -kernel "$kernel/vmlinux" -initrd "$work/image.cpio" \
  -append "console=ttyS0 quiet panic=-1 mitigations=off rodata=off init_on_alloc=0 cryptomgr.notests" \
  -serial "file:$work/kernel.log" -serial "file:$work/out.log" </dev/null &
qemu=$!
# The guest powers itself off after the last program; one that hangs is
# ended here.
limit=${PALOMET_VM_TIMEOUT:-1200}
for ((tenths = 0; tenths < limit * 10; tenths++)); do
  kill -0 "$qemu" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$qemu" 2>/dev/null; then
  kill -KILL "$qemu"
  echo "run_in_vm.sh: the VM did not end within $limit s" >&2
fi
wait "$qemu"
qemu=

cat "$work/out.log"
# A line a suite for the log: what ran, passed, was skipped and failed.
awk '/^=== run: / { name = $3; sub(".*/", "", name) }
     /^\[==========\] [0-9]+ tests? from .* ran/ { ran = $2 }
     /^\[  PASSED  \] [0-9]+ tests?\./ { passed = $4 }
     /^\[  SKIPPED \] [0-9]+ tests?, listed below/ { skipped = $4 }
     /^\[  FAILED  \] [0-9]+ tests?, listed below/ { failed = $4 }
     /^=== status / {
       printf "ALSA suite %s: %d ran, %d passed, %d skipped, %d failed; status %s\n",
              name, ran, passed, skipped, failed, $3
       ran = passed = skipped = failed = 0
     }' "$work/out.log"
statuses=$(grep -ao '^=== status [0-9]*' "$work/out.log" | awk '{ print $3 }')
if [ "$(echo "$statuses" | grep -c .)" -ne "$programs" ]; then
  echo "run_in_vm.sh: $programs programs were to run, $(echo "$statuses" | grep -c .) ended; the kernel said:" >&2
  tail -n 30 "$work/kernel.log" >&2
  exit 1
fi
for status in $statuses; do
  [ "$status" -ne 0 ] && exit "$status"
done
exit 0
