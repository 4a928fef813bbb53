#!/usr/bin/env bash
# core_check.sh NATIVE_CHECK NATIVE_CORE RUN_TARGET TARGET_CHECK TARGET_CORE WORK: the core's
# fixed session (morvathelquint-core-check) in both builds gives the same frames, states byte
# for byte and refusals; each build then loads the other's states and plays on alike.
set -euo pipefail
native_check=$1 native_core=$2 run=$3 target_check=$4 target_core=$5 work=$6
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
export MORVATHELQUINT_SEED=7
"$native_check" "$native_core" "$work/native"
"$run" "$target_check" "$target_core" "$work/target" "$work/native"
"$native_check" "$native_core" "$work/native-loads" "$work/target"
for state in "$work"/native/state-*.bin; do
  cmp "$state" "$work/target/$(basename "$state")" || fail "$(basename "$state") differs"
done
if ! cmp -s "$work/native-loads/report.txt" "$work/target/report.txt"; then
  diff "$work/native-loads/report.txt" "$work/target/report.txt" | head -20 >&2
  fail "the reports differ"
fi
grep -q "^load .* refused" "$work/target/report.txt" && fail "a state of the native build was refused"
grep -q "^damaged .* accepted" "$work/target/report.txt" && fail "a damaged state was accepted"
echo "the same frames, states and refusals in both builds ($(grep -c '^[0-9]' "$work/target/report.txt") frames)"
