#!/usr/bin/env bash
# The desktop program in a real X session: keys in through xdotool, pixels out
# through the window, every way of ending it storing the settings.
#   window_test.sh GAME PROBE HEADLESS LATE_EVENT_PROBE
# The headless runner plays each run's logged key events ("tick kind code", the
# format of its key scripts) to give the display and settings the window must match.
set -euo pipefail
GAME=$1 PROBE=$2 HEADLESS=$3 LATE_EVENT_PROBE=$4
SEED=7
source "$(dirname "$0")/../xsession.sh"

echo "== a message SDL sent to a window gone before the server took it does not end the program"
"$LATE_EVENT_PROBE" >"$work/late.out" 2>"$work/late.err" || fail "a late SendEvent ended it: $(cat "$work/late.err")"

game=0 window=""
# start NAME ARGS...: starts the game with its own event log; sets $game and $window.
start() {
  local name=$1; shift
  XDG_PICTURES_DIR=$work/pictures "$GAME" --settings "${settings_file:-$work/settings}" --seed "$SEED" --event-log "$work/$name.events" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  game=$!
  pids+=("$game")
  await_window "$name"
}

events() { [ -f "$work/$1.events" ] && [ "$(wc -l <"$work/$1.events")" -ge "$2" ]; }

# expect NAME PALETTE SCALE: the window shows what the system shows for the same events.
expect() {
  local ticks
  ticks=$(($(tail -n1 "$work/$1.events" | cut -d' ' -f1) + 2))
  rm -f "$work/reference-settings"
  [ ! -f "$work/$1.settings-before" ] || cp "$work/$1.settings-before" "$work/reference-settings"
  "$HEADLESS" --keys "$work/$1.events" --seed "$SEED" --settings "$work/reference-settings" --ticks "$ticks" \
    --raw "$work/$1.raw" --dump "$work/$1.json" || fail "$1: the headless runner failed"
  "$PROBE" match "$window" "$work/$1.raw" "$2" "$3" 20000 || fail "$1: the window does not show the display"
}

echo "== keys in, pixels out; closing through the window manager stores the settings"
start first --palette lcd --scale 3
# Intro -> title -> menu; down with the arrow, down with Page Down, up with keypad 8
# (KP_Up: no NumLock), into the options, one step of the ship speed.
keys key --delay 40 Return KP_Enter Down Next KP_Up Return Return
poll events first 14 || fail "first: the keys did not arrive"
expect first lcd 3
# F12 says where it wrote the display, scaled as the window shows it.
keys key F12
saved() { grep -q '^Screenshot saved to ' "$work/first.out"; }
poll saved || fail "F12 said nothing: $(cat "$work/first.out")"
shot=$(sed -n 's/^Screenshot saved to //p' "$work/first.out")
[ "$(dirname "$shot")" = "$work/pictures" ] || fail "the screenshot went to $shot"
[ "$(od -An -tx1 -j12 -N12 "$shot" | tr -d ' \n')" = "49484452$(printf '%08x%08x' 288 276)" ] ||
  fail "the screenshot is not a PNG of 288 x 276 pixels"
wmctrl -i -c "$window"
ended
[ -f "$work/settings" ] || fail "closing the window stored no settings"
cmp "$work/settings" "$work/reference-settings" || fail "the stored settings differ from the system's"

for way in sigterm sigint sighup sigusr1 sigalrm ctrl-q; do
  echo "== $way stores the settings"
  cp "$work/settings" "$work/$way.settings-before"
  set -m
  start "$way"
  set +m
  # Title -> menu, two entries down with Page Down, into the hiscores, a main-row digit.
  keys key --delay 40 Escape Next Next Return 2
  poll events "$way" 10 || fail "$way: the keys did not arrive"
  expect "$way" grey 8
  rm -f "$work/settings"
  case $way in
  sigterm) kill -TERM "$game" ;;
  sigint) kill -INT "$game" ;;
  sighup) kill -HUP "$game" ;;
  sigusr1) kill -USR1 "$game" ;;
  sigalrm) kill -ALRM "$game" ;;
  ctrl-q) keys key ctrl+q ;;
  esac
  ended
  [ -f "$work/settings" ] || fail "$way stored no settings"
  cmp "$work/settings" "$work/reference-settings" || fail "$way: the stored settings differ from the system's"
done

echo "== unfocused, the clock stops (unless told not to) and held keys are released"
settings_file=$work/thief-settings start thief --scale 2 --no-pause-on-focus-loss
thief_game=$game thief_window=$window
# Intro, title, menu, "new game": the UFOs move on every tick.
keys key --delay 40 Return Return Return
poll events thief 6 || fail "thief: the keys did not arrive"
start held --scale 4
# Side by side: a covered window shows no picture of its own.
window=$thief_window game=$thief_game keys windowmove --sync "$thief_window" 0 0
keys windowmove --sync "$window" 600 300
"$PROBE" changes "$thief_window" 20000 || fail "--no-pause-on-focus-loss: the unfocused game stood still"
keys key --delay 40 Return Return Return
keys keydown Up
poll events held 7 || fail "held: the keys did not arrive"
window=$thief_window game=$thief_game keys keyup Up
poll events held 8 || fail "held: no release when the focus went away"
[ "$(sed -n 8p "$work/held.events" | cut -d' ' -f2-)" = "263 50" ] || fail "held: $(cat "$work/held.events")"
"$PROBE" still "$window" 300 || fail "held: the game went on without the focus"
focus_window held "$window"
"$PROBE" changes "$window" 20000 || fail "held: the game did not resume with the focus"
keys key --delay 40 Return
poll events held 10 || fail "held: the keys after the focus came back did not arrive"
[ "$(wc -l <"$work/held.events")" -eq 10 ] || fail "held: unexpected events: $(cat "$work/held.events")"
ticks=$(($(tail -n1 "$work/held.events" | cut -d' ' -f1) + 2))
"$HEADLESS" --keys "$work/held.events" --seed "$SEED" --settings "$work/held-reference" --ticks "$ticks" \
  --dump "$work/held.json" || fail "held: the headless runner failed"
grep -Eq '"InputMask": 0,?$' "$work/held.json" || fail "held: a control stayed held: $(grep InputMask "$work/held.json")"
kill -TERM "$game"
ended
game=$thief_game
kill -TERM "$game"
ended
echo "PASS"
