#!/usr/bin/env bash
# Installs what is needed, builds Palomet and runs every test:
#   1. the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
#   2. the thru, concurrency and fault tests under ThreadSanitizer, for races,
#   3. the normal build (and the fuzz targets),
#   4. the Debian package from that build: installed, used and removed again,
#   5. the engine's and the console program's suites on a real ALSA sequencer,
#      in one boot of a throw-away VM (QEMU), with their names and counts,
#   6. the whole suite in the normal build, with a short run of each fuzz target.
# The MIDI tests start their own JACK server (dummy backend), one of them a
# PipeWire server whose JACK it runs on; the window tests need a display, so
# one is started here when none is set, with a window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

if [ -z "${DISPLAY:-}" ]; then
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT
  until [ -s "$displayfile" ]; do sleep 0.05; done
  export DISPLAY=":$(head -n1 "$displayfile")"
  # The window manager the window tests' own displays have too; openbox
  # runs its start-up command once it manages the screen.
  rm -f "$displayfile"
  openbox --sm-disable --config-file tests/gui/openbox-rc.xml \
    --startup "touch $displayfile" >/dev/null 2>&1 &
  wm=$!
  trap 'kill "$wm" "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT
  for _ in $(seq 200); do [ -e "$displayfile" ] && break; sleep 0.05; done
  [ -e "$displayfile" ] || { echo "openbox did not start on $DISPLAY" >&2; exit 1; }
fi
export NO_AT_BRIDGE=1
supp="$PWD/tests"

# 1. AddressSanitizer + UndefinedBehaviorSanitizer, every test.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPALOMET_SANITIZE=address
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$supp/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 900

# 2. ThreadSanitizer over the thru, concurrency and fault tests. Its runtime
# stalls every thread of the program now and then, so the JACK clients miss
# cycles (XRuns) and the server drops messages: delivery is checked in steps 1
# and 3, and here only a data race (or a crash) fails the run.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPALOMET_SANITIZE=thread \
  -DPALOMET_BUILD_GUI=OFF
cmake --build build-tsan -j "$jobs" --target engine_tests
bash scripts/race-check.sh build-tsan/tests/engine/engine_tests "$supp/tsan.supp" \
  'Thru.*:ThruErrors.*:Faults.*:PortsByName.*:Monitor.*:Panic.*:SamplerTalk.*'

# 3. The normal build, configured for /usr, where the package of step 4
# installs it; the fuzz targets (clang's libFuzzer) are built for the short
# runs of step 5.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPALOMET_BUILD_FUZZERS=ON -DPALOMET_BUILD_GUI=OFF -DPALOMET_BUILD_TESTS=OFF
cmake --build build-fuzz -j "$jobs"
cmake -S . -B build -G Ninja -DPALOMET_FUZZERS_DIR="$PWD/build-fuzz" -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build -j "$jobs"

# 4. The package: built by cpack, installed with apt, run by a user made for
# the test, removed. It changes the system, so it runs here, not in ctest.
bash tests/package/deb_test.sh build

# 5. The ALSA suites of the normal build, shown whole (ctest runs them too,
# in step 1, but shows only a failure's output).
vm_start=$SECONDS
tests/alsa/run_in_vm.sh build/alsa-vm --with build/tools/palomet-cli \
  --with build/tests/palomet_test_port_churn -- \
  build/tests/engine/engine_tests :: build/tests/cli/cli_tests
echo "The ALSA suites in the VM took $((SECONDS - vm_start)) s, the kernel's download included."

# 6. Every test of the normal build, with the fuzz smoke runs (the ALSA
# suites ran in step 5); its summary ends the run.
ctest --test-dir build --output-on-failure --timeout 900 -E '^alsa_suites$'
