#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$jobs"
scripts/build.sh --sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
# Each fuzz target for a short bounded time over its seed corpus (clang, in build-fuzz/).
fuzz/run 15
