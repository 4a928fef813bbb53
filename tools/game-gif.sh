#!/usr/bin/env bash
# An animated GIF of a whole game: the suite's full-game replay played headless
# from the menu to its hiscore entry, 30 ms a frame, three times the display size.
#   tools/game-gif.sh [OUT.gif [PALETTE]]      (default: game.gif, lcd)
# Uses the release build in build/release, building the runner if needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-game.gif}")
palette=${2:-lcd}
cd "$root"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target morvathelquint-headless >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/ports/headless/morvathelquint-headless --replay tests/replays/runs/full-game.replay \
  --settings "$work/settings" --frames 60- --gif "$out" --scale 3 --palette "$palette"
echo "wrote $out"
