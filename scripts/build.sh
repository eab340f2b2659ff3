#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with --sanitize), tests and benchmarks
# included, with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKD_TESTS=ON -DKD_BENCH=ON -DKD_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DKD_SANITIZE=ON -DKD_TESTS=ON -DKD_BENCH=OFF -DKD_WERROR=ON)
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
