#!/usr/bin/env bash
# Start-up to the main window shown, and peak resident memory, of the desktop
# program against a bare wxFrame program built the same way. Run by hand,
# under a display, from the project's root after building into build/:
#   DISPLAY=:1 bash tests/bench/startup_bench.sh [runs]
# Each run starts the program, waits until its window is viewable (polling
# xwininfo every 20 ms), lets it settle for half a second, reads its peak
# resident memory (VmHWM) and ends it. On this project's Xvfb a start right
# after an earlier run was ended sometimes failed with "Unable to initialize
# GTK+" (cause not found); the script then stops and says which run failed,
# and separate invocations with one run each (`... startup_bench.sh 1`) work.
set -euo pipefail
runs=${1:-10}
measure() { # program, window title -> lines "milliseconds kilobytes"
  local program=$1 title=$2
  for run in $(seq "$runs"); do
    local start shown peak
    start=$(date +%s%N)
    "$program" >/dev/null 2>/tmp/bench-err.txt &
    local pid=$!
    until xwininfo -name "$title" 2>/dev/null | grep -q "IsViewable"; do
      if ! kill -0 "$pid" 2>/dev/null; then
        echo "run $run: $program ended before its window was shown:" >&2
        grep -v Gtk-WARNING /tmp/bench-err.txt | grep . | head -5 >&2
        exit 1
      fi
      sleep 0.02
    done
    shown=$(date +%s%N)
    sleep 0.5
    # The kernel's high-water mark of the resident set: the peak so far.
    peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$(((shown - start) / 1000000)) $peak"
  done
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

palomet=$(measure build/gui/palomet Palomet)
bare=$(measure build/tests/bench/bare_frame "Bare frame")
pt=$(echo "$palomet" | cut -d' ' -f1 | median); pm=$(echo "$palomet" | cut -d' ' -f2 | median)
bt=$(echo "$bare" | cut -d' ' -f1 | median); bm=$(echo "$bare" | cut -d' ' -f2 | median)
echo "palomet:    start-up median ${pt} ms, peak RSS median ${pm} kB ($runs runs)"
echo "bare frame: start-up median ${bt} ms, peak RSS median ${bm} kB ($runs runs)"
awk -v a="$pt" -v b="$bt" -v c="$pm" -v d="$bm" \
  'BEGIN {printf "ratios: start-up %.2f, peak memory %.2f\n", a / b, c / d}'
