#!/usr/bin/env bash
# The main job: installs what is missing, builds the programs alone (no tests, no benchmarks)
# into build-run/, installs them side by side into build-run/install/ (KD_FLAT_INSTALL) and
# runs the demo in this terminal (demo/demo.sh; its arguments may follow, e.g. --dir
# DIRECTORY).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_TESTS=OFF -DKD_BENCH=OFF \
  -DKD_FLAT_INSTALL=ON >/dev/null
cmake --build build-run
cmake --install build-run --prefix build-run/install >/dev/null
exec demo/demo.sh --bin build-run/install "$@"
