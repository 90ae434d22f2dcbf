#!/usr/bin/env bash
# Start-up to the main window shown, and peak resident memory, of the desktop
# program against a bare wxFrame program built the same way. Run by hand,
# under a display, from the project's root after building into build/:
#   DISPLAY=:1 bash tests/bench/startup_bench.sh [runs]
# Each run starts the program, waits until its window is viewable (polling
# xwininfo every 5 ms), lets it settle for half a second and ends it.
set -euo pipefail
runs=${1:-10}
measure() { # program, window title -> lines "milliseconds kilobytes"
  local program=$1 title=$2
  for _ in $(seq "$runs"); do
    local out
    out=$(mktemp)
    local start
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$out" "$program" >/dev/null 2>&1 &
    local pid=$!
    until xwininfo -name "$title" 2>/dev/null | grep -q "IsViewable"; do sleep 0.005; done
    local shown
    shown=$(date +%s%N)
    sleep 0.5
    pkill -TERM -P "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$(((shown - start) / 1000000)) $(tail -n1 "$out")"
    rm -f "$out"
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
