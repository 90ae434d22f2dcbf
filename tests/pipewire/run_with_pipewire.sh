#!/usr/bin/env bash
# Runs a JACK client program against a PipeWire server of its own, through
# PipeWire's libjack, as a Linux desktop of today serves MIDI:
#   run_with_pipewire.sh PROGRAM [ARGUMENT...]
# The server's socket lives in a private runtime folder, so it meets no other
# PipeWire server and no other test's clients. The server and the folder are
# gone when this script ends: passed, failed or interrupted.
set -u
runtime=$(mktemp -d "${TMPDIR:-/tmp}/palomet-pipewire.XXXXXX") || exit 1
chmod 700 "$runtime"
# A ctest time-out kills this script and its children outright (SIGKILL), so
# no trap runs: a watcher outside that process tree removes the folder once
# the script is gone.
setsid -f sh -c 'while kill -0 "$0" 2>/dev/null; do sleep 1; done; rm -rf "$1"' \
  "$$" "$runtime" </dev/null >/dev/null 2>&1
export XDG_RUNTIME_DIR=$runtime
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR

pipewire= program=
finish() {
  local status=$?
  trap '' HUP INT TERM
  if [ -n "$program" ]; then
    kill -TERM "$program" 2>/dev/null
    wait "$program"
  fi
  if [ -n "$pipewire" ]; then
    kill -TERM "$pipewire" 2>/dev/null
    wait "$pipewire"
  fi
  if [ "$status" -ne 0 ]; then
    echo "--- pipewire's output:" >&2
    cat "$runtime/pipewire.log" >&2
  fi
  rm -rf "$runtime"
  exit "$status"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Both children end with this script even when it is killed outright. Run in
# the background, so that a signal to the script is handled at once rather
# than after the program has ended.
setpriv --pdeathsig TERM pipewire >"$runtime/pipewire.log" 2>&1 &
pipewire=$!
tries=0
until pw-cli info 0 >/dev/null 2>&1; do
  if ! kill -0 "$pipewire" 2>/dev/null; then
    wait "$pipewire"
    pipewire=
    echo "run_with_pipewire.sh: pipewire ended as it started" >&2
    exit 1
  fi
  if [ $((tries += 1)) -gt 200 ]; then
    echo "run_with_pipewire.sh: pipewire did not answer within 10 s" >&2
    exit 1
  fi
  sleep 0.05
done

# PipeWire's libjack knows its server as "pipewire-0", the socket's name.
# The tests of a vanished server stop it themselves and start another in its
# place, which ends with them.
PALOMET_TEST_JACK_SERVER=pipewire-0 PALOMET_TEST_PIPEWIRE_PID=$pipewire \
  PALOMET_TEST_PIPEWIRE_LOG=$runtime/pipewire.log setpriv --pdeathsig TERM pw-jack "$@" &
program=$!
wait "$program"
status=$?
program=
exit "$status"
