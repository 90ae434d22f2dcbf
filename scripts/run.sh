#!/usr/bin/env bash
# Installs what is needed, builds Palomet and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DPALOMET_BUILD_TESTS=OFF
cmake --build build
exec build/gui/palomet
