#!/usr/bin/env bash
# A key's way to the screen, from the programs' own logs: the time a key press
# reached the program to the present of the first picture it changed, in the
# desktop window under a virtual X server and in the page in headless Chromium.
#   bench/latency/measure.sh [BUILD_DIR] [PRESSES] [window|page|both]
#   (defaults: build/release 200 both)
# On the main menu, which stands still, each press of "8" moves the highlight;
# the presses come at uneven gaps, so they fall at every point between two
# ticks. A press waits for the next 30 ms tick by the game's design: the figures
# say how long that wait was (the tick's time in the log) and what came after it.
# LATENCY_KEEP=FOLDER keeps the samples and the window's log there.
set -euo pipefail
build=${1:-build/release}
presses=${2:-200}
which=${3:-both}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
[ -z "${LATENCY_KEEP:-}" ] || trap 'cp "$work"/*.samples "$work"/stats "$LATENCY_KEEP"/ 2>/dev/null; cleanup' EXIT
poll() { local i; for ((i = 0; i < 500; i++)); do "$@" && return 0; sleep 0.02; done; return 1; }

# The gaps between presses, in seconds: 150 ms and an uneven part of up to 97 ms.
gaps() { awk -v n="$presses" 'BEGIN { for (i = 0; i < n; i++) printf "%.3f\n", 0.150 + (i * 37 % 97) / 1000 }'; }

window() {
  local game=$build/ports/desktop/morvathelquint
  [ -x "$game" ] || { echo "window: not built ($game)"; return; }
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
  pids+=($!)
  poll test -s "$work/displayfd"
  export DISPLAY=":$(head -n1 "$work/displayfd")"
  poll xdotool getdisplaygeometry >/dev/null 2>&1
  openbox >/dev/null 2>&1 &
  pids+=($!)
  poll wmctrl -m >/dev/null 2>&1
  "$game" --settings "$work/settings" --stats "$work/stats" --no-pause-on-focus-loss >/dev/null &
  local pid=$!
  pids+=("$pid")
  window_of() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1; }
  has_window() { [ -n "$(window_of)" ]; }
  poll has_window
  xdotool windowactivate --sync "$(window_of)" >/dev/null 2>&1 || true
  # Past the intro and the title to the main menu.
  xdotool key --delay 300 Return Return
  sleep 1
  while read -r gap; do
    xdotool key 8
    sleep "$gap"
  done < <(gaps)
  sleep 0.3
  kill -TERM "$pid"
  wait "$pid" || true
  # The presses after the menu came up; each pairs with the next tick and the next present.
  awk -v press=257 '
    $1 == "tick" { ticks[++nt] = $2 } $1 == "present" { shows[++np] = $3; starts[np] = $2 }
    $1 == "key" && $3 == press { keys[++nk] = $2 }
    END {
      t = 1; p = 1
      for (k = 3; k <= nk; k++) {
        while (t <= nt && ticks[t] < keys[k]) t++
        while (p <= np && shows[p] < keys[k]) p++
        if (t > nt || p > np) break
        printf "%.3f %.3f %.3f\n", shows[p] - keys[k], ticks[t] - keys[k], shows[p] - starts[p]
      }
    }' "$work/stats" >"$work/window.samples"
  report "window (Xvfb, default scale)" "$work/window.samples" starts
}

page() {
  local site=$build/ports/web/wasm/ports/web/site
  [ -f "$site/index.html" ] || { echo "page: not built ($site)"; return; }
  local npm=$build/tests/web/npm
  command -v node >/dev/null && command -v chromium >/dev/null && [ -f "$npm/package.json" ] ||
    { echo "page: needs node, chromium and the web tests' folder ($npm)"; return; }
  (cd "$npm" && sh "$here/../../tests/web/npm-install.sh" npm >/dev/null)
  MORVATHELQUINT_WEB_NPM=$(cd "$npm" && pwd) MORVATHELQUINT_CHROMIUM=$(command -v chromium) \
    node "$here/page.mjs" "$(cd "$site" && pwd)" "$presses" >"$work/page.samples"
  report "page (headless Chromium; the present: from the draw to the animation frame after it)" "$work/page.samples"
}

# Samples: "LATENCY WAIT PRESENT" in ms, a line a press: key to the present's end,
# key to the tick, and the present itself; with a third argument the present's
# start is told apart from the tick (the window's log has both).
quantiles() {  # the median and p99 of column $2 of file $1 ("a - b" for a difference)
  awk "{ print $2 }" "$1" | sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit 1
    printf "median %.1f ms, p99 %.1f ms", v[int(0.5 * (NR - 1) + 0.5) + 1], v[int(0.99 * (NR - 1) + 0.5) + 1] }'
}
report() {
  [ -s "$2" ] || { echo "$1: no samples"; return 1; }
  echo "$1, $(wc -l <"$2") presses: key to present $(quantiles "$2" '$1')"
  echo "  the wait for the tick $(quantiles "$2" '$2'); from the tick to the present's end $(quantiles "$2" '$1 - $2')"
  [ -z "${3:-}" ] || echo "  the present itself $(quantiles "$2" '$3'); from the tick to the present's start $(quantiles "$2" '$1 - $2 - $3')"
}

case $which in
  window) window ;;
  page) page ;;
  both) window; page ;;
  *) echo "usage: bench/latency/measure.sh [BUILD_DIR] [PRESSES] [window|page|both]" >&2; exit 2 ;;
esac
