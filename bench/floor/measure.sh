#!/usr/bin/env bash
# Whole-program figures of the desktop program under a virtual X server, beside
# the SDL floor measured in the same run:
#   bench/floor/measure.sh [BUILD_DIR] [SECONDS] [SCALE] [game|long|title]
#   (defaults: build/release 60, the default scale, game)
# game: a game with fire held (it ends within seconds, then the game-over screen
# stands); long: the replay of bench/long-game.keys, ten minutes of weaving play
# that starts a new game whenever one ends; title: the program stands on the
# title screen, whose picture does not change. CPU time is user + system of the
# process (all its threads); wake-ups are the main thread's voluntary context switches.
set -euo pipefail
build=${1:-build/release}
seconds=${2:-60}
scale_option=()
[ -z "${3:-}" ] || scale_option=(--scale "$3")
mode=${4:-game}
game=$build/ports/desktop/morvathelquint
floor=$build/bench/floor/morvathelquint_sdl_floor
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

poll() { local i; for ((i = 0; i < 500; i++)); do "$@" && return 0; sleep 0.02; done; return 1; }
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
pids+=($!)
poll test -s "$work/displayfd"
export DISPLAY=":$(head -n1 "$work/displayfd")"
poll xdotool getdisplaygeometry >/dev/null 2>&1
openbox >/dev/null 2>&1 &
pids+=($!)
poll wmctrl -m >/dev/null 2>&1

ticks_per_second=$(getconf CLK_TCK)
cpu_ms() { awk -v hz="$ticks_per_second" '{ print ($14 + $15) * 1000 / hz }' "/proc/$1/stat"; }
peak_kib() { awk '/VmHWM/ { print $2 }' "/proc/$1/status"; }
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status"; }
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1; }
has_window() { [ -n "$(window_of "$1")" ]; }

replay_option=()
if [ "$mode" = long ]; then
  "$build/ports/headless/morvathelquint-headless" --keys bench/long-game.keys --ticks 20000 --settings "$work/long-settings" \
    --record "$work/long.replay"
  replay_option=(--replay "$work/long.replay" --no-pause-on-focus-loss)
fi
"$game" --settings "$work/settings" --stats "$work/stats" "${scale_option[@]}" "${replay_option[@]}" &
pid=$!
pids+=("$pid")
poll has_window "$pid"
window=$(window_of "$pid")
width=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1] }')
scale=$((width / 96))
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
if [ "$mode" = title ]; then
  # Past the intro to the title screen, and nothing more.
  xdotool key --delay 100 Return
  sleep 1
elif [ "$mode" = long ]; then
  sleep 1
else
  # Intro, title, menu, "new game"; then fire held down for the rest of the run.
  xdotool key --delay 100 Return Return Return
  xdotool keydown space
fi
start_cpu=$(cpu_ms "$pid") start_wakeups=$(wakeups "$pid")
sleep "$seconds"
game_cpu=$(awk -v a="$start_cpu" -v b="$(cpu_ms "$pid")" 'BEGIN { print b - a }')
game_wakeups=$(($(wakeups "$pid") - start_wakeups))
game_peak=$(peak_kib "$pid")
[ "$mode" != game ] || xdotool keyup space
kill -TERM "$pid"
wait "$pid"

"$floor" "$scale" $((seconds + 5)) &
fpid=$!
pids+=("$fpid")
poll has_window "$fpid"
sleep 1
start_cpu=$(cpu_ms "$fpid") start_wakeups=$(wakeups "$fpid")
sleep "$seconds"
floor_cpu=$(awk -v a="$start_cpu" -v b="$(cpu_ms "$fpid")" 'BEGIN { print b - a }')
floor_wakeups=$(($(wakeups "$fpid") - start_wakeups))
floor_peak=$(peak_kib "$fpid")
wait "$fpid"

per_minute() { awk -v ms="$1" -v s="$seconds" 'BEGIN { printf "%.0f", ms * 60 / s }'; }
case $mode in title) what="the title screen" ;; long) what="the long game's replay" ;; *) what="a game with fire held" ;; esac
echo "scale $scale, $seconds s of $what"
echo "CPU ms per minute: game $(per_minute "$game_cpu"), floor $(per_minute "$floor_cpu"), ratio $(awk -v a="$game_cpu" -v b="$floor_cpu" 'BEGIN { printf "%.2f", a / b }')"
echo "peak memory KiB: game $game_peak, floor $floor_peak"
echo "main-thread wake-ups per second: game $((game_wakeups / seconds)), floor $((floor_wakeups / seconds))"
awk '/^first-frame/ { printf "start to first frame shown: %.1f ms\n", $2 }' "$work/stats"
awk '/^presents/ { print "pictures presented in all: " $2 }' "$work/stats"
# Intervals of the last $seconds of ticks (the game was playing by then).
awk '/^tick/ { print $2 }' "$work/stats" | awk 'NR > 1 { print $1 - last } { last = $1 }' | tail -n $((seconds * 1000 / 30)) |
  sort -n | awk '{ v[NR] = $1 } END { printf "tick interval ms over %d ticks: median %.2f, p99 %.2f, max %.2f\n", NR, v[int(NR * 0.5)], v[int(NR * 0.99)], v[NR] }'
