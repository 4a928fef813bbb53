#!/usr/bin/env bash
# states_check.sh NATIVE_RUNNER RUN_TARGET TARGET_RUNNER WORK: the same keys from the same
# seed give the same state file, byte for byte, and the same state dump in both builds; then
# each build restores the other's state and both play on to the same frames and final state.
set -euo pipefail
native=$1 run=$2 target=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
# Through the menus into a game, firing and steering.
cat >keys <<'KEYS'
5 press select
8 release select
20 press select
23 release select
40 press select
43 release select
60 press 53
120 press 54
300 release 54
320 press 52
KEYS
cat >after <<'KEYS'
10 press 56
80 release 56
100 press 53
KEYS
fail() { echo "FAIL: $*" >&2; exit 1; }
for side in native target; do
  if [ $side = native ]; then program=("$native"); else program=("$run" "$target"); fi
  "${program[@]}" --seed 11 --ticks 900 --keys keys --settings $side.settings \
    --save-state $side.state --dump $side.json
done
cmp native.state target.state || fail "the state files differ"
cmp native.json target.json || fail "the state dumps differ"
cmp native.settings target.settings || fail "the settings files differ"
for side in native target; do
  if [ $side = native ]; then program=("$native") other=target; else program=("$run" "$target") other=native; fi
  "${program[@]}" --load-state $other.state --ticks 600 --keys after --settings $side.after.settings \
    --hash-frames $side.frames --dump $side.after.json
done
cmp native.frames target.frames || fail "the frames after a restore of the other build's state differ"
cmp native.after.json target.after.json || fail "the state after a restore of the other build's state differs"
echo "the same state, frames and dumps in both builds ($(wc -l <native.frames) frames after the restore)"
