#!/usr/bin/env bash
# A run played in the desktop window with --record replays to the same frames,
# byte for byte: headless as fast as it goes, and in the window in real time.
#   window_test.sh GAME HEADLESS
set -euo pipefail
GAME=$1 HEADLESS=$2
source "$(dirname "$0")/../xsession.sh"

game=0 window=""
start() {
  local name=$1; shift
  "$GAME" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  game=$!
  pids+=("$game")
  await_window "$name"
}

# The input is shaped by the game's own logs rather than by sleeping: each key
# is sent once the game has logged the one before (--event-log), and a key is
# held for a number of ticks counted in its frame log (--hash-frames).
logged=0
events() { [ -f "$work/played.events" ] && [ "$(wc -l <"$work/played.events")" -ge "$1" ]; }
# send COUNT XDOTOOL-ARGUMENTS...: sends the keys, then waits until the game has logged COUNT more key events.
send() {
  local count=$1
  shift
  keys "$@"
  logged=$((logged + count))
  poll events "$logged" || fail "after 'xdotool $*' the game logged $(wc -l <"$work/played.events") key events, not $logged"
}
# tap KEY...: each key pressed and released, the next one two ticks after.
tap() {
  local key
  for key in "$@"; do
    send 2 key "$key"
    run 2
  done
}
# run TICKS [FROM]: waits until the game has painted TICKS ticks after tick FROM, by default
# the tick of its last logged key event.
run() {
  local from=${2:-$(tail -n 1 "$work/played.events" | cut -d ' ' -f 1)}
  painted() { [ "$(tail -n 1 "$work/$name.frames" | cut -d ' ' -f 1)" -ge $((from + $1)) ]; }
  poll painted "$1" || fail "the game did not run $1 ticks past tick $from: $(tail -n 1 "$work/$name.frames")"
}

echo "== a first start played in the window with --record"
name=played
start played --settings "$work/played.settings" --seed 9 --scale 2 --record "$work/played.replay" \
  --hash-frames "$work/played.frames" --event-log "$work/played.events"
# Intro, title, menu, a new game: fire while steering left then right, abandon it,
# and step the ship speed in the options.
tap Return Return Return
send 1 keydown space
run 13
send 1 keydown Left
run 16
send 1 keyup Left
send 1 keydown Right
run 16
send 1 keyup Right
send 1 keyup space
# In a game the first Escape only pauses (and sends no key); the second is back.
keys key Escape
tap Escape Return Down Return Return Escape
run 6
wmctrl -i -c "$window"
ended
[ -s "$work/played.replay" ] || fail "no replay written"
grep -q '^settings none$' "$work/played.replay" || fail "a first start should record no settings file"

echo "== replayed headless"
"$HEADLESS" --replay "$work/played.replay" --settings "$work/headless.settings" --hash-frames "$work/headless.frames" \
  2>"$work/headless.err" || fail "the headless replay failed"
[ "$(wc -l <"$work/played.frames")" -gt 50 ] || fail "too few frames: $(wc -l <"$work/played.frames")"
cmp "$work/played.frames" "$work/headless.frames" || fail "headless frames differ: $(diff "$work/played.frames" "$work/headless.frames" | head -5)"
cmp "$work/played.settings" "$work/headless.settings" || fail "the headless replay left other settings"

echo "== replayed in the window, quitting at its end"
echo garbage >"$work/window.settings"
start window --settings "$work/window.settings" --replay "$work/played.replay" --replay-exit --no-pause-on-focus-loss \
  --hash-frames "$work/window.frames" --record "$work/window.replay"
ended
cmp "$work/played.frames" "$work/window.frames" || fail "window replay frames differ: $(diff "$work/played.frames" "$work/window.frames" | head -5)"
cmp "$work/played.settings" "$work/window.settings" || fail "the window replay left other settings"
cmp "$work/played.replay" "$work/window.replay" || fail "recording a replay does not give the same replay"
# The replay started from no settings file; the empty file it leaves for that is no fault.
! grep -q 'settings' "$work/window.err" || fail "the replay's own empty settings were told: $(cat "$work/window.err")"
echo "== replayed in the window, then handed over to the player"
XDG_PICTURES_DIR=$work/pictures start handover --settings "$work/handover.settings" --replay "$work/played.replay" --no-pause-on-focus-loss \
  --event-log "$work/handover.events" --record "$work/handover.replay" --hash-frames "$work/handover.frames"
name=handover
handed() { grep -q "Replay over" "$work/handover.out"; }
poll handed || fail "the replay did not end: $(cat "$work/handover.out")"
focus_window handover "$window"
keys key --delay 60 Escape
more() { [ "$(wc -l <"$work/handover.events")" -gt "$(grep -c '^key' "$work/played.replay")" ]; }
poll more || fail "the player's key did not arrive after the replay"
tail -n 2 "$work/handover.events" | grep -q ' 257 11$' || fail "unexpected keys: $(tail -n 2 "$work/handover.events")"
# Shift+F12 records the window's frames as an animated GIF until the next Shift+F12.
keys key shift+F12
recording() { grep -q "Recording an animation" "$work/handover.out"; }
poll recording || fail "no animation started: $(cat "$work/handover.out" "$work/handover.err")"
run 16 "$(tail -n 1 "$work/handover.frames" | cut -d ' ' -f 1)"
keys key shift+F12
saved() { grep -q "Animation saved to $work/pictures/morvathelquint-.*\.gif" "$work/handover.out"; }
poll saved || fail "no animation: $(cat "$work/handover.out" "$work/handover.err")"
gif=$(ls "$work"/pictures/morvathelquint-*.gif)
[ "$(head -c 6 "$gif")" = GIF89a ] || fail "$gif is not a GIF"
[ "$(stat -c %s "$gif")" -gt 1000 ] || fail "$gif is too small"
wmctrl -i -c "$window"
ended
# The new recording is the old run with the player's key appended.
head -n "$(grep -c '^key' "$work/played.replay" | awk '{ print $1 + 3 }')" "$work/handover.replay" |
  cmp - <(grep -v '^ticks' "$work/played.replay") || fail "the recording does not begin with the replayed run"
echo "PASS"
