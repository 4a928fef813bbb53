#!/usr/bin/env bash
# Re-records the replay suite's expectations after an intended change of
# behaviour: each tests/replays/runs/*.replay is played headless and its frame
# hashes at the chosen ticks, final state and settings file are written to
# tests/replays/expected/. Review the result with git diff.
#   tools/rerecord-replays.sh          expectations only (the runs stay as they are)
#   tools/rerecord-replays.sh --runs   first plays the runs afresh with their generator
# Uses the release build in build/release, building what it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=false
case "${1:-}" in
--runs) runs=true ;;
"") ;;
*) echo "usage: tools/rerecord-replays.sh [--runs]" >&2; exit 2 ;;
esac

[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target morvathelquint-headless morvathelquint-make-runs >/dev/null
runner=build/release/ports/headless/morvathelquint-headless
suite=tests/replays

if $runs; then
  build/release/tools/replays/morvathelquint-make-runs "$suite/runs"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$suite/expected"
for replay in "$suite"/runs/*.replay; do
  name=$(basename "$replay" .replay)
  "$runner" --replay "$replay" --settings "$work/settings" --hash-frames "$work/frames" --dump "$work/state.json"
  # The chosen ticks: the first, every 25th, the one after each key, the last.
  last=$(awk '$1 == "ticks" { print $2 }' "$replay")
  awk '$1 == "key" { print $2 + 1 }' "$replay" >"$work/ticks"
  seq 25 25 "$last" >>"$work/ticks"
  printf '1\n%s\n' "$last" >>"$work/ticks"
  awk 'NR == FNR { keep[$1] = 1; next } keep[$1]' "$work/ticks" "$work/frames" >"$suite/expected/$name.frames"
  cp "$work/state.json" "$suite/expected/$name.state.json"
  od -An -v -tx1 "$work/settings" | tr -d ' \n' >"$suite/expected/$name.settings"
  echo >>"$suite/expected/$name.settings"
  echo "$name: $(wc -l <"$suite/expected/$name.frames") frames, settings $(cat "$suite/expected/$name.settings")"
done
git --no-pager diff --stat -- "$suite" || true
