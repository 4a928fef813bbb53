#!/usr/bin/env bash
# Runs the benchmark suite in the release build and writes its results as JSON.
#   tools/bench.sh [--quick] [--programs]
# build/release/bench.json: Google Benchmark's JSON, plus "summary": each figure
# beside its floor and their ratio (also printed). Five repetitions; the summary
# takes the minimum of each (--quick: one run each).
# --programs adds the whole-program figures to build/release/programs.txt: the
# headless runner's ticks per second on the long replay, the desktop program
# under Xvfb at the default and the largest scale (bench/floor/measure.sh), and
# the web page's sizes and load to first frame in headless Chromium, and a key's
# way to the screen in both (bench/latency/measure.sh: median and p99).
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=5
programs=0
for argument; do
  case $argument in
    --quick) repetitions=1 ;;
    --programs) programs=1 ;;
    *) echo "usage: tools/bench.sh [--quick] [--programs]" >&2; exit 2 ;;
  esac
done
source tools/packages.sh
ensure_packages "${MORVATHELQUINT_BUILD_PACKAGES[@]}"
cmake --preset release >/dev/null
cmake --build --preset release
build=build/release
color=false
[ -t 1 ] && color=true

"$build/bench/morvathelquint_bench" --benchmark_repetitions=$repetitions --benchmark_report_aggregates_only=true \
  --benchmark_color=$color --benchmark_out="$build/bench.json" --benchmark_out_format=json
echo "results: $build/bench.json"
[ $programs -eq 1 ] || exit 0

ensure_architectures "${MORVATHELQUINT_CROSS_ARCHITECTURES[@]}"
ensure_packages "${MORVATHELQUINT_TEST_PACKAGES[@]}"
out=$build/programs.txt
: >"$out"
say() { echo "$*" | tee -a "$out"; }

headless=$build/ports/headless/morvathelquint-headless
if [ -x "$headless" ]; then
  work=$(mktemp -d)
  ticks=20000
  TIMEFORMAT='%R %U %S'
  # The best of three runs, as wall time and as CPU time.
  for run in 1 2 3; do
    rm -f "$work/settings"
    { time "$headless" --settings "$work/settings" --seed 4242 --ticks $ticks --keys bench/long-game.keys \
        --hash >/dev/null; } 2>>"$work/times"
  done
  say "headless runner, $ticks ticks of bench/long-game.keys (best of 3):"
  sort -n "$work/times" | head -n1 | awk -v t=$ticks '{ printf "  %.0f ticks/s wall (%.3f s), %.0f ticks/s of CPU\n", t / $1, $1, t / ($2 + $3) }' | tee -a "$out"
  rm -rf "$work"
else
  say "headless runner: not built"
fi

if [ -x "$build/ports/desktop/morvathelquint" ] && [ -x "$build/bench/floor/morvathelquint_sdl_floor" ]; then
  # Xvfb's screen is 1280 x 1024: the default scale is 8, the largest that fits 11.
  say "desktop program under Xvfb, default scale:"
  bench/floor/measure.sh "$build" 60 | sed 's/^/  /' | tee -a "$out"
  say "desktop program under Xvfb, largest scale:"
  bench/floor/measure.sh "$build" 60 11 | sed 's/^/  /' | tee -a "$out"
  say "desktop program under Xvfb, ten minutes of play replayed, default scale:"
  bench/floor/measure.sh "$build" 60 "" long | sed 's/^/  /' | tee -a "$out"
  say "desktop program under Xvfb, the title screen standing still, default scale:"
  bench/floor/measure.sh "$build" 60 "" title | sed 's/^/  /' | tee -a "$out"
else
  say "desktop program: not built"
fi

say "a key's way to the screen (key event to the present of the picture it changed; the game waits for its 30 ms tick):"
bench/latency/measure.sh "$build" 200 | sed 's/^/  /' | tee -a "$out"

if cmake --build --preset release --target help | grep -q '^web-measure:'; then
  say "web page:"
  cmake --build --preset release --target web-measure 2>&1 | grep -E 'bytes raw|first frame' | sed 's/^/  /' | tee -a "$out"
else
  say "web page: not built (needs emscripten, chromium, node and the headless runner)"
fi
echo "whole-program figures: $out"
