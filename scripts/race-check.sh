#!/usr/bin/env bash
# Runs a ThreadSanitizer-built GoogleTest program and fails only on a data
# race, a crash or a run that did not finish; failed delivery assertions are
# listed but tolerated (under ThreadSanitizer the JACK server drops data).
#   race-check.sh PROGRAM SUPPRESSIONS FILTER
set -uo pipefail
program=$1 suppressions=$2 filter=$3
log=$(mktemp)
trap 'rm -f "$log"' EXIT
TSAN_OPTIONS="suppressions=$suppressions halt_on_error=1 exitcode=66" \
  "$program" --gtest_filter="$filter" >"$log" 2>&1
status=$?
if grep -q "WARNING: ThreadSanitizer" "$log" || [ "$status" -eq 66 ]; then
  cat "$log"
  echo "race check: ThreadSanitizer reported a data race"
  exit 1
fi
ran=$(grep -Eo '^\[==========\] [0-9]+ tests? from .* ran' "$log" | grep -Eo '[0-9]+' | head -n1)
if [ -z "$ran" ] || { [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; }; then
  cat "$log"
  echo "race check: the tests did not run to their end (exit status $status)"
  exit 1
fi
failed=$(grep -E '^\[  FAILED  \] [A-Za-z0-9_./]+$' "$log" | sort -u)
echo "race check: no data race in $ran tests under ThreadSanitizer"
if [ -n "$failed" ]; then
  echo "race check: failed on delivery under ThreadSanitizer (tolerated here):"
  echo "$failed"
fi
