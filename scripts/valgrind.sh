#!/usr/bin/env bash
# Runs the end-to-end tests under valgrind's memcheck, every Kelvo and Dravo they start
# included (the test programs and the fakes are skipped), in SHARDS parallel shards, then
# prints how many processes were checked and their errors and leaks. Exits non-zero on any.
#   scripts/valgrind.sh [BUILD_DIR [SHARDS [GTEST_FILTER]]]
# The two tests that compare a child's whole environment are left out by default: under
# valgrind every child also gets valgrind's own VALGRIND_LIB and LD_PRELOAD.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/tests/e2e_tests" ] || { echo "no $build/tests/e2e_tests: run scripts/build.sh first"; exit 1; }
shards=${2:-$(nproc)}
filter=${3:-*-ChildEnvironmentE2e.WhatPgpSeesWithAmpleRoomAndStripped:ChildEnvironmentE2e.PassPhraseReachesPgpInItsEnvironmentOnly}
logs=$(mktemp -d "${TMPDIR:-/tmp}/kd-valgrind.XXXXXX")
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    valgrind --trace-children=yes --trace-children-skip='*/fake_*,*/pgp,*gpg*,/usr/*,/bin/*' \
    --leak-check=full --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --log-file="$logs/vg.%p.log" "$build/tests/e2e_tests" --gtest_filter="$filter" \
    >"$logs/shard$i.out" 2>&1 &
done
status=0
wait || status=$?
tests=$(grep -h '^\[  PASSED  \]' "$logs"/shard*.out | awk '{s += $4} END {print s + 0}')
failed=$(grep -h '^\[  FAILED  \].*, listed below' "$logs"/shard*.out | awk '{s += $4} END {print s + 0}')
processes=$(ls "$logs"/vg.*.log | wc -l)
programs=$(grep -lE 'Command: [^ ]*/(kelvo|dravo)( |$)' "$logs"/vg.*.log | wc -l || true)
bad=$(grep -lE 'ERROR SUMMARY: [1-9]|(definitely|indirectly) lost: [1-9]' "$logs"/vg.*.log || true)
echo "valgrind: $tests tests passed, $failed failed; $processes processes checked" \
  "($programs runs of kelvo and dravo), $(echo -n "$bad" | grep -c . || true) with errors or leaks"
if [ -n "$bad" ]; then
  for log in $bad; do grep -vE '^==[0-9]+== *$' "$log" | head -40; done
  status=1
fi
((failed == 0)) || { grep -h '^\[  FAILED  \]' "$logs"/shard*.out; status=1; }
echo "logs in $logs"
exit "$status"
