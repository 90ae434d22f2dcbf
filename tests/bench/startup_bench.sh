#!/usr/bin/env bash
# Start-up to the main window shown, and peak resident memory, of the desktop
# program against a bare wxFrame program built the same way. Run by hand,
# under a display, from the project's root after building into build/:
#   DISPLAY=:1 bash tests/bench/startup_bench.sh [runs]
# Each run starts the program, waits until its window is viewable (polling
# xwininfo every 10 ms), reads the processor time the program has used so far
# (user and system, from /proc), lets it settle for half a second, reads its
# peak resident memory (VmHWM) and ends it. The two programs take turns, so
# that both meet the same load from whatever else runs on the machine.
#
# A start sometimes fails with "Unable to initialize GTK+", the bare frame's
# as well (see BENCHMARKS.md). Such a start is retried after a pause, up to
# five times, and counted.
set -euo pipefail
runs=${1:-10}
tick=$(getconf CLK_TCK)

measure() { # program, window title -> "milliseconds cpu-milliseconds kilobytes retries"
  local program=$1 title=$2
  for attempt in 1 2 3 4 5; do
    local start shown cpu peak
    start=$(date +%s%N)
    "$program" >/dev/null 2>/tmp/bench-err.txt &
    local pid=$!
    until xwininfo -name "$title" 2>/dev/null | grep -q "IsViewable"; do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.01
    done
    shown=$(date +%s%N)
    cpu=$(awk -v tick="$tick" '{print int(($14 + $15) * 1000 / tick)}' "/proc/$pid/stat" 2>/dev/null || echo 0)
    sleep 0.5
    peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if grep -q "Unable to initialize GTK" /tmp/bench-err.txt; then
      sleep 1
      continue
    fi
    echo "$(((shown - start) / 1000000)) $cpu $peak $((attempt - 1))"
    return
  done
  echo "$program: five starts in a row failed:" >&2
  grep . /tmp/bench-err.txt | head -5 >&2
  exit 1
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
palomet=""
bare=""
for run in $(seq "$runs"); do
  palomet+="$(measure build/gui/palomet Palomet)"$'\n'
  bare+="$(measure build/tests/bench/bare_frame "Bare frame")"$'\n'
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
column() { echo -n "$1" | grep . | cut -d' ' -f"$2" | median; }
for what in palomet bare; do
  figures=${!what}
  echo "$what: start-up $(echo -n "$figures" | grep . | cut -d' ' -f1 | tr '\n' ' ')ms"
  echo "$what: processor $(echo -n "$figures" | grep . | cut -d' ' -f2 | tr '\n' ' ')ms"
  echo "$what: peak RSS $(echo -n "$figures" | grep . | cut -d' ' -f3 | tr '\n' ' ')kB"
done
retried=$(echo -n "$palomet$bare" | grep . | awk '{n += $4} END {print n + 0}')
pt=$(column "$palomet" 1); pc=$(column "$palomet" 2); pm=$(column "$palomet" 3)
bt=$(column "$bare" 1); bc=$(column "$bare" 2); bm=$(column "$bare" 3)
echo "medians: palomet ${pt} ms, ${pc} ms processor, ${pm} kB; bare frame ${bt} ms, ${bc} ms processor, ${bm} kB ($runs runs each, $retried starts retried)"
awk -v a="$pt" -v b="$bt" -v c="$pc" -v d="$bc" -v e="$pm" -v f="$bm" \
  'BEGIN {printf "ratios: start-up %.2f, processor time %.2f, peak memory %.3f\n", a / b, c / d, e / f}'
