#!/usr/bin/env bash
# The Debian package as a user meets it: built with cpack from a build folder
# configured for /usr, installed with apt, both programs used by a normal
# user made for the test, and removed again without leaving files behind.
#
#   bash tests/package/deb_test.sh BUILD_FOLDER
#
# Run as root on a Debian machine where nothing else installs packages at the
# same moment: it changes the system (a package and a user come and go). It
# starts its own display unless DISPLAY is set.
#
# Each check prints PASS or FAIL. A check listed in PENDING waits for work
# that is not in this tree yet: its failure is shown as PENDING and does not
# fail the run, but its passing does, so that it leaves the list then.
set -uo pipefail

# check name -> what it waits for
declare -A PENDING=(
)

build=$(realpath "${1:?usage: deb_test.sh BUILD_FOLDER}")
passed=0
failed=0
pending=0

check() { # name, then a command that passes when it exits 0
  local name=$1
  shift
  local output status
  output=$("$@" 2>&1)
  status=$?
  if [ -n "${PENDING[$name]:-}" ]; then
    if [ $status -eq 0 ]; then
      echo "FAIL: $name passes now; take it out of PENDING (it waited for: ${PENDING[$name]})"
      failed=$((failed + 1))
    else
      echo "PENDING: $name (waits for ${PENDING[$name]})"
      [ -n "$output" ] && sed 's/^/    /' <<<"$output"
      pending=$((pending + 1))
    fi
  elif [ $status -eq 0 ]; then
    echo "PASS: $name"
    passed=$((passed + 1))
  else
    echo "FAIL: $name"
    [ -n "$output" ] && sed 's/^/    /' <<<"$output"
    failed=$((failed + 1))
  fi
}

work=$(mktemp -d /tmp/palomet-deb-test.XXXXXX)
chmod 755 "$work"
user=palomet-deb-$$
xvfb=""
program=""
cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  if id "$user" >/dev/null 2>&1; then
    userdel "$user" 2>/dev/null
  fi
  if dpkg-query -W -f='${Status}' palomet 2>/dev/null | grep -q installed; then
    apt-get purge -y palomet >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@"
}

# --- Build ------------------------------------------------------------------
echo "== cpack -G DEB in $build"
rm -f "$build"/palomet_*.deb
if ! (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  echo "0 passed, 1 failed"
  exit 1
fi
deb=$(ls "$build"/palomet_*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb"
version=$(dpkg-deb -f "$deb" Version)

dpkg-deb -c "$deb" | awk '{ print substr($1, 1, 1) " " $NF }' >"$work/contents"
contains() { # type (- file, d folder) and path inside the package
  grep -qx -- "$1 ./${2#/}" "$work/contents" || { echo "not in the package: $1 $2"; return 1; }
}
lays_out_files() {
  local ok=0 size
  contains - usr/bin/palomet || ok=1
  contains - usr/bin/palomet-cli || ok=1
  contains - usr/share/palomet/palomet_help.chm || ok=1
  contains - usr/share/palomet/macros/audition_note.pmx || ok=1
  contains - usr/share/applications/palomet.desktop || ok=1
  for size in 16 32 48 64 128 256; do
    contains - "usr/share/icons/hicolor/${size}x$size/apps/palomet.png" || ok=1
  done
  contains - usr/share/icons/hicolor/scalable/apps/palomet.svg || ok=1
  contains - usr/share/man/man1/palomet.1.gz || ok=1
  contains - usr/share/man/man1/palomet-cli.1.gz || ok=1
  contains - usr/share/bash-completion/completions/palomet-cli || ok=1
  contains - usr/share/doc/palomet/copyright || ok=1
  if grep -q ' \./usr/lib' "$work/contents"; then
    echo "the package still has files under /usr/lib"
    ok=1
  fi
  return $ok
}
check package-layout lays_out_files
check no-made-up-addresses bash -c "! dpkg-deb -f '$deb' Homepage | grep -q . &&
                                    ! dpkg-deb -f '$deb' Maintainer | grep -q 'example'"
check copyright-names-the-licence bash -c "dpkg-deb --fsys-tarfile '$deb' |
                                  tar -xO ./usr/share/doc/palomet/copyright | grep -qx 'License: MIT'"
check depends-from-shlibdeps bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libwxgtk3.2-1' &&
                                      dpkg-deb -f '$deb' Depends | grep -q 'librtmidi'"

# --- Install ------------------------------------------------------------------
echo "== apt-get install $deb"
if dpkg-query -W -f='${Status}' palomet 2>/dev/null | grep -q installed; then
  echo "removing the palomet package that was installed before this test"
  apt_get purge -y palomet >/dev/null
fi
cp "$deb" "$work/"
if ! apt_get install -y "$work/$(basename "$deb")" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: apt-get install"
  echo "$passed passed, $((failed + 1)) failed"
  exit 1
fi
echo "PASS: apt-get install"
passed=$((passed + 1))
dpkg -L palomet | while read -r path; do [ -d "$path" ] || echo "$path"; done >"$work/files"

check installed-icons bash -c '
  for size in 16 32 48 64 128 256; do
    file -b /usr/share/icons/hicolor/${size}x$size/apps/palomet.png |
      grep -q "PNG image data, $size x $size," || { echo "the $size px icon is not $size x $size"; exit 1; }
  done'
check desktop-file-validate desktop-file-validate /usr/share/applications/palomet.desktop
check man-finds-palomet bash -c 'man -w palomet | grep -qx /usr/share/man/man1/palomet.1.gz'
check man-finds-palomet-cli bash -c 'man -w palomet-cli | grep -qx /usr/share/man/man1/palomet-cli.1.gz'
check man-pages-render bash -c 'for page in palomet palomet-cli; do
    out=$(MANWIDTH=80 man -P cat "$page" 2>&1 >/dev/null) || exit 1
    [ -z "$out" ] || { echo "$page: $out"; exit 1; }
  done'
# bash-completion's loader finds the file by the command's name.
check completion-loads bash -c 'source /usr/share/bash-completion/bash_completion &&
  __load_completion palomet-cli && complete -p palomet-cli | grep -q -- "-F _palomet_cli"'

# --- Use, as a normal user ----------------------------------------------------
home="$work/home"
useradd --home-dir "$home" --create-home --shell /bin/bash "$user"
# A login's environment: no XDG variables, so the program falls back to
# ~/.config and ~/.local/share. No JACK server answers this name.
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 JACK_DEFAULT_SERVER=palomet-deb-test-none ${DISPLAY:+DISPLAY="$DISPLAY"} \
    NO_AT_BRIDGE=1 "$@"
}

check palomet-version bash -c "[ \"\$(env -u DISPLAY runuser -u '$user' -- /usr/bin/palomet --version)\" = 'palomet $version' ]"
check cli-version bash -c "out=\$(runuser -u '$user' -- palomet-cli --version 2>&1) || { echo \"\$out\"; exit 1; };
                           grep -qF '$version' <<<\"\$out\""

# A dry run of a shipped macro that asks a question (answered y) and shows a
# message (answered with a key): the messages are printed, nothing is sent.
dry_run() {
  local out
  out=$(printf 'y\nk\n' | as_user palomet-cli --dry-run run /usr/share/palomet/macros/rename_program.pmx 2>"$work/dry_run.err")
  local status=$?
  echo "$out" >"$work/dry_run.out"
  [ $status -eq 0 ] || { echo "exit status $status"; cat "$work/dry_run.err"; return 1; }
  grep -q "Rename program" <<<"$out" || { echo "no header shown"; return 1; }
  grep -q "^knob3 push: F0 43 10 58 03 10 00 00 00 00 00 40 F7" <<<"$out" || { echo "no typing messages"; return 1; }
  grep -q "Store it before" <<<"$out" || { echo "the last message was not shown"; return 1; }
}
check cli-dry-run-shipped-macro dry_run
echo "    ($(grep -c ': F0 ' "$work/dry_run.out") messages printed)"

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  until [ -s "$work/display" ]; do sleep 0.05; done
  export DISPLAY=":$(head -n1 "$work/display")"
fi

# The desktop program, started as the user and closed through its window.
run_window() {
  as_user timeout -k 2 60 palomet >"$work/palomet.out" 2>&1 &
  program=$!
  if ! "$build/tests/package/palomet_close_window" Palomet 30; then
    kill "$program" 2>/dev/null
    wait "$program"
    program=""
    cat "$work/palomet.out"
    return 1
  fi
  wait "$program"
  local status=$?
  program=""
  [ $status -eq 0 ] || { echo "exit status $status"; cat "$work/palomet.out"; return 1; }
}
check palomet-window-opens-and-closes run_window
settings_landed() {
  local file="$home/.config/palomet/palomet.ini"
  [ -f "$file" ] || { echo "$file was not written"; return 1; }
  # No MIDI system answers here, so the thru is off.
  head -n1 "$file" | grep -qx 'MIDIThru=-1' || { echo "$file does not start with MIDIThru=-1"; return 1; }
}
check settings-in-user-config settings_landed

# --- Remove -------------------------------------------------------------------
echo "== apt-get purge palomet"
apt_get purge -y palomet >"$work/remove.log" 2>&1
check removed bash -c "! dpkg-query -W -f='\${Status}' palomet 2>/dev/null | grep -q installed"
check no-files-left bash -c "left=0; while read -r path; do
    [ -e \"\$path\" ] && { echo \"left behind: \$path\"; left=1; }; done <'$work/files';
    [ -e /usr/share/palomet ] && { echo 'left behind: /usr/share/palomet'; left=1; }; exit \$left"

[ $pending -eq 0 ] || echo "skipped: the $pending PENDING checks above, which ran and wait for work not in this tree"
echo "$passed passed, $failed failed, $pending skipped"
[ $failed -eq 0 ]
