#!/usr/bin/env bash
# Installs what is needed, builds Palomet with its tests and fuzz targets, and
# runs every test. The MIDI tests start their own JACK server (dummy backend);
# the window tests need a display, so one is started here when none is set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The fuzz targets need clang's libFuzzer; ctest runs each for a short while.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPALOMET_BUILD_FUZZERS=ON -DPALOMET_BUILD_GUI=OFF -DPALOMET_BUILD_TESTS=OFF
cmake --build build-fuzz

cmake -S . -B build -G Ninja -DPALOMET_FUZZERS_DIR="$PWD/build-fuzz/tests/fuzz"
cmake --build build

if [ -z "${DISPLAY:-}" ]; then
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT
  until [ -s "$displayfile" ]; do sleep 0.05; done
  export DISPLAY=":$(head -n1 "$displayfile")"
fi
export NO_AT_BRIDGE=1
cd build
ctest --output-on-failure --timeout 600
