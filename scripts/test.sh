#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, each fuzz target for a short bounded
# time over its seed corpus (clang, in build-fuzz/), then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$jobs"
fuzz/run 15
scripts/build.sh --sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
