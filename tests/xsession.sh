# Sourced by the window tests: a scratch folder, a virtual X server with a
# window manager, and the helpers the tests share. Everything started is
# ended, and the folder removed, when the test exits.
work=$(mktemp -d)
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" || true
  exit "$status"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err "$work"/*.events; do [ -s "$f" ] && { echo "== $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# Polls a condition for up to twenty seconds (a loaded machine can be slow to open a window).
poll() {
  local i
  for ((i = 0; i < 1000; i++)); do "$@" && return 0; sleep 0.02; done
  return 1
}

# A virtual X server on a free display, and a window manager on it. Servers
# started at the same moment can race for a display number: try again then.
start_x() {
  local xvfb
  rm -f "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.err" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  if poll test -s "$work/displayfd"; then
    export DISPLAY=":$(head -n1 "$work/displayfd")"
    if poll xdotool getdisplaygeometry >/dev/null 2>&1; then
      openbox >"$work/openbox.err" 2>&1 &
      pids+=($!)
      poll wmctrl -m >/dev/null 2>&1 && return 0
      kill "${pids[-1]}" 2>/dev/null || true
    fi
  fi
  kill "$xvfb" 2>/dev/null || true
  return 1
}
start_x || start_x || start_x || fail "no X server with a window manager"

# A file's lines (0 before it exists), and whether the run NAME has logged N events yet.
lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
events() { [ "$(lines "$work/$1.events")" -ge "$2" ]; }

# find_game_window: sets $window to the visible window of the program $game. A test of a program
# whose window is not its own process's (RetroArch under a wrapper) sets $find_window to its own finder.
find_game_window() { window=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | head -n1) && [ -n "$window" ]; }
find_window=find_game_window

# await_window NAME: waits for the window of the program $game and gives it the focus; sets $window.
await_window() {
  poll "$find_window" || fail "$1: no window"
  focus_window "$1" "$window"
}

# keys XDOTOOL-ARGUMENTS...: the one way the tests send keys (or move a window): xdotool runs once
# $window exists and holds the input focus, so nothing goes to a window the game has not yet
# mapped or has already replaced; a window gone while $game runs is found again. Keys meant for
# another window name it for the call: window=$other game=$its_program keys keyup Up.
keys() {
  if ! xdotool getwindowname "$window" >/dev/null 2>&1; then
    kill -0 "$game" 2>/dev/null || fail "xdotool $*: the program $game has ended"
    await_window "xdotool $*"
  fi
  focus_window "xdotool $*" "$window"
  xdotool "$@" || fail "xdotool $*: status $? (window $window, the game's windows:" \
    "$(xdotool search --pid "$game" 2>&1 | tr '\n' ' '))"
}

# release_keys KEY...: lets KEYs go in the X server once the window that took their press is gone
# (a key left down there would reach the next program on the display).
release_keys() { xdotool keyup "$@"; }

# keys_while_running XDOTOOL-ARGUMENTS...: keys, or nothing once $game has ended (for keys repeated
# until a program quits by itself).
keys_while_running() {
  kill -0 "$game" 2>/dev/null || return 0
  xdotool getwindowname "$window" >/dev/null 2>&1 || return 0
  xdotool "$@" 2>/dev/null || true
}

# focus_window NAME WINDOW: activates WINDOW until it is both the active window and the input focus.
# An activation sent before the window manager has taken the window on is dropped, and a new
# window may map without the focus, so the request is repeated every half second, with the
# input focus also set directly in case the window manager declines.
focus_window() {
  local tries=0 target=$2
  focused() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$target" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$target" ] &&
      return 0
    if ((tries++ % 25 == 0)); then
      xdotool windowactivate "$target" >/dev/null 2>&1
      ((tries == 1)) || xdotool windowfocus "$target" >/dev/null 2>&1
    fi
    return 1
  }
  poll focused || fail "$1: the window $target did not get the focus (active: $(xdotool getactivewindow 2>&1)," \
    "focus: $(xdotool getwindowfocus 2>&1), the game's windows: $(xdotool search --pid "$game" 2>&1 | tr '\n' ' '))"
}

# held_rate EVENTS STATS CODE: game ticks a second of real time over the last press of key CODE and
# its release, both as the program logged them: the ticks from its --event-log ("TICK KIND CODE"),
# the times from the --stats it wrote at its end (a "key MS KIND CODE" line for each event, in order).
held_rate() {
  awk -v code="$3" 'FNR == NR { n++; tick[n] = $1; kind[n] = $2; key[n] = $3; next }
    $1 == "key" { m++; at[m] = $2 }
    END {
      if (n != m) { print "the logs disagree: " n " events, " m " timed keys"; exit 1 }
      for (i = 1; i <= n; i++) {
        if (key[i] != code) continue
        if (kind[i] == 263 && down) { from = down; to = i; down = 0 } else if (kind[i] != 263 && !down) down = i
      }
      if (!to || at[to] <= at[from]) { print "no press and release of " code " logged"; exit 1 }
      printf "%.1f\n", (tick[to] - tick[from]) * 1000 / (at[to] - at[from])
    }' "$1" "$2"
}

# ended: the program $game has exited with status 0 (within thirty seconds).
ended() {
  local i status
  for ((i = 0; i < 1500; i++)); do
    if ! kill -0 "$game" 2>/dev/null; then
      wait "$game" && status=0 || status=$?
      [ "$status" -eq 0 ] || fail "the game exited with status $status"
      return 0
    fi
    sleep 0.02
  done
  fail "the game did not exit"
}
