#!/usr/bin/env bash
# The window's own features with real keys under X: pause and frame advance,
# Escape during a game, rebound keys and a bad config line, the printed config,
# the pictures' folder, the player's file once a watched replay is over, a
# loaded state over records of every length, and a final save that fails.
#   features_test.sh GAME PROBE HEADLESS
set -euo pipefail
GAME=$1 PROBE=$2 HEADLESS=$3
SEED=11
source "$(dirname "$0")/../xsession.sh"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data XDG_PICTURES_DIR=$work/pictures

game=0 window=""
# start NAME ARGS...: the game with its own event and frame logs; sets $game and $window.
start() {
  local name=$1; shift
  "$GAME" --settings "$work/$name.settings" --seed "$SEED" --event-log "$work/$name.events" \
    --hash-frames "$work/$name.frames" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  game=$!
  pids+=("$game")
  await_window "$name"
}
# settled NAME: no frame painted for half a second.
settled() {
  local before
  before=$(lines "$work/$1.frames")
  sleep 0.5
  [ "$(lines "$work/$1.frames")" -eq "$before" ]
}
# shown_raw NAME: the display the window shows now, from the headless runner, in NAME.raw.
shown_raw() {
  local ticks
  ticks=$(tail -n1 "$work/$1.frames" | cut -d' ' -f1)
  "$HEADLESS" --keys "$work/$1.events" --seed "$SEED" --settings "$work/$1.raw-settings" --ticks "$ticks" \
    --raw "$work/$1.raw" || fail "$1: the headless runner failed"
}
# same_frames NAME: the window painted what the headless runner paints for the same keys.
same_frames() {
  local ticks
  ticks=$(tail -n1 "$work/$1.frames" | cut -d' ' -f1)
  "$HEADLESS" --keys "$work/$1.events" --seed "$SEED" --settings "$work/$1.reference" --ticks "$ticks" \
    --hash-frames "$work/$1.reference-frames" --dump "$work/$1.json" || fail "$1: the headless runner failed"
  cmp "$work/$1.frames" "$work/$1.reference-frames" ||
    fail "$1: the frames differ from the system's: $(diff "$work/$1.frames" "$work/$1.reference-frames" | head -5)"
}

echo "== P pauses: the frame holds; K steps one tick at a time; the run stays the system's"
start pause --scale 2
keys key --delay 60 Return Return Return
poll events pause 6 || fail "pause: the keys did not arrive"
sleep 0.3
keys key p
poll settled pause || fail "pause: the frames went on"
held=$(lines "$work/pause.frames")
sleep 1
[ "$(lines "$work/pause.frames")" -eq "$held" ] || fail "pause: frames painted while paused"
"$PROBE" still "$window" 500 || fail "pause: the window changed while paused"
# The sign says what the keys do: PAUSED and two lines more, over the middle of the display.
shown_raw pause
read -r _ top _ bottom <<<"$("$PROBE" box "$window" "$work/pause.raw" grey 2)"
[ $((bottom - top)) -ge 15 ] && [ "$top" -gt 20 ] && [ "$bottom" -lt 72 ] ||
  fail "pause: the sign covers rows $top to $bottom"
# Steer right while paused, then step: each K paints exactly one frame.
keys keydown Right
poll events pause 7 || fail "pause: the key pressed while paused did not arrive"
for k in 1 2 3; do
  keys key k
  stepped() { [ "$(lines "$work/pause.frames")" -eq $((held + k)) ]; }
  poll stepped || fail "pause: K $k painted $(($(lines "$work/pause.frames") - held)) frames"
done
settled pause || fail "pause: frames after the steps"
keys keyup Right
keys key p
resumed() { [ "$(lines "$work/pause.frames")" -gt $((held + 10)) ]; }
poll resumed || fail "pause: P did not resume"
wmctrl -i -c "$window"
ended
same_frames pause

echo "== fast-forward shows >> in the corner while held, over a menu that stands still"
start badge --scale 2 --no-pause-on-focus-loss
keys key --delay 60 Return Return
poll events badge 4 || fail "badge: the keys did not arrive"
sleep 0.3
"$PROBE" still "$window" 500 || fail "badge: the menu does not stand still"
shown_raw badge
[ "$("$PROBE" box "$window" "$work/badge.raw" grey 2)" = none ] || fail "badge: a sign before fast-forward"
keys keydown Tab
cornered() {
  read -r left top right bottom <<<"$("$PROBE" box "$window" "$work/badge.raw" grey 2)"
  [ "$left" != none ] && [ "$left" -ge 76 ] && [ "$top" -ge 0 ] && [ "$bottom" -le 8 ] && [ "$right" -le 95 ]
}
poll cornered || fail "badge: fast-forward shows $("$PROBE" box "$window" "$work/badge.raw" grey 2)"
keys keyup Tab
gone() { [ "$("$PROBE" box "$window" "$work/badge.raw" grey 2)" = none ]; }
poll gone || fail "badge: the sign stayed after fast-forward"
wmctrl -i -c "$window"
ended

echo "== Escape in a game pauses; one more press is back; elsewhere it is back at once"
start escape --scale 2
keys key --delay 60 Return Return Return
poll events escape 6 || fail "escape: the keys did not arrive"
sleep 0.3
# Held long enough to repeat: the repeats are not back either.
keys keydown Escape; sleep 1; keys keyup Escape
poll settled escape || fail "escape: the game did not pause"
[ "$(lines "$work/escape.events")" -eq 6 ] || fail "escape: the first Escape was sent: $(cat "$work/escape.events")"
keys key Escape
poll events escape 8 || fail "escape: the second Escape did not go back"
[ "$(sed -n 7p "$work/escape.events" | cut -d' ' -f2-)" = "257 11" ] || fail "escape: $(cat "$work/escape.events")"
sleep 0.3
# Out of the game (the menu): one Escape is back.
keys key Escape
poll events escape 10 || fail "escape: Escape on the menu did not go back at once"
wmctrl -i -c "$window"
ended
same_frames escape
grep -Eq '"screenState": [0-9]+' "$work/escape.json" && ! grep -Eq '"screenState": 3,' "$work/escape.json" ||
  fail "escape: still in the game: $(grep screenState "$work/escape.json")"

echo "== a rebound key drives the game; bad config lines are told in the file's order with line and column"
mkdir -p "$work/config/morvathelquint"
cat >"$work/config/morvathelquint/config.toml" <<'TOML'
# select on X, and three settings that are not ones
volume = 11
scale = "big"
filter = 7
[keyboard]
select = ["X"]
TOML
start rebound
poll grep -q 'config.toml:3:9: scale must be a whole number' "$work/rebound.err" ||
  fail "rebound: the bad line was not told: $(cat "$work/rebound.err")"
[ "$(grep -o 'config.toml:[0-9]*' "$work/rebound.err" | tr '\n' ' ')" = "config.toml:2 config.toml:3 config.toml:4 " ] ||
  fail "rebound: the lines were told out of order: $(cat "$work/rebound.err")"
keys key --delay 60 Return x x
poll events rebound 4 || fail "rebound: X did not select: $(cat "$work/rebound.events")"
sleep 0.3
[ "$(cut -d' ' -f2- "$work/rebound.events" | sort -u | tr '\n' ,)" = "257 86,263 86," ] ||
  fail "rebound: unexpected events (Return should do nothing): $(cat "$work/rebound.events")"
wmctrl -i -c "$window"
ended
same_frames rebound

echo "== --print-config reads back to itself"
"$GAME" --print-config >"$work/printed.toml" 2>"$work/printed.err"
grep -q '^select = \["X"\]' "$work/printed.toml" || fail "print-config: the rebinding is missing"
grep -q '^scale = 0$' "$work/printed.toml" || fail "print-config: the bad scale was not left at its default"
"$GAME" --config "$work/printed.toml" --print-config >"$work/reprinted.toml" 2>"$work/reprinted.err"
[ ! -s "$work/reprinted.err" ] || fail "print-config: its own output has problems: $(cat "$work/reprinted.err")"
cmp "$work/printed.toml" "$work/reprinted.toml" || fail "print-config: $(diff "$work/printed.toml" "$work/reprinted.toml")"
rm "$work/config/morvathelquint/config.toml"

echo "== Tab fast-forwards while held; F9 and F8 choose the palette and filter, remembered"
echo "not a settings file" >"$work/look.settings"
start look --scale 2 --no-pause-on-focus-loss --stats "$work/look.stats"
poll grep -q 'cannot read the settings file' "$work/look.err" || fail "look: an unreadable settings file was not told"
keys key --delay 60 Return Return Return
poll events look 6 || fail "look: the keys did not arrive"
# Ticks a second while Right (54) is held, then while Left (52) is held within fast-forward, as
# the window logged them: the key events give the ticks and the times.
poll "$PROBE" repeat off || fail "look: cannot turn the key repeat off"
keys keydown Right
poll events look 7 || fail "look: Right did not arrive"
sleep 1
keys keyup Right
poll events look 8 || fail "look: the release of Right did not arrive"
keys keydown Tab keydown Left
poll events look 9 || fail "look: Left did not arrive"
sleep 1
keys keyup Left
poll events look 10 || fail "look: the release of Left did not arrive"
keys keyup Tab
"$PROBE" repeat on
keys key --delay 60 F9 F8 F8
remembered() { grep -q '^palette = .lcd.$' "$work/state/morvathelquint/look.toml" && grep -q '^filter = .grid.$' "$work/state/morvathelquint/look.toml"; }
poll remembered || fail "look: not remembered: $(cat "$work/state/morvathelquint/look.toml" 2>&1)"
wmctrl -i -c "$window"
ended
normal=$(held_rate "$work/look.events" "$work/look.stats" 54) || fail "look: $normal"
fast=$(held_rate "$work/look.events" "$work/look.stats" 52) || fail "look: $fast"
echo "fast-forward: $fast ticks a second, $normal without"
awk -v f="$fast" -v n="$normal" 'BEGIN { exit !(f > 2 * n) }' ||
  fail "look: $fast ticks a second in fast-forward, $normal without"
same_frames look
"$GAME" --print-config | grep -q '^palette = "lcd"$' || fail "look: the next start does not use the palette chosen"
"$GAME" --print-config --palette amber --filter none | grep -q '^filter = "none"$' || fail "look: --filter does not override"

echo "== the grid filter changes only the window: F8 back to none shows the display exactly"
start grid --scale 4 --filter grid --palette grey
keys key Return
poll events grid 2 || fail "grid: the key did not arrive"
sleep 0.5
"$HEADLESS" --keys "$work/grid.events" --seed "$SEED" --settings "$work/grid.reference" --ticks 40 --raw "$work/grid.raw" ||
  fail "grid: the headless runner failed"
! "$PROBE" match "$window" "$work/grid.raw" grey 4 1000 >"$work/grid.probe" 2>&1 || fail "grid: the window shows no grid"
grep -q '(display)' "$work/grid.probe" || fail "grid: $(cat "$work/grid.probe")"
keys key F8
"$PROBE" match "$window" "$work/grid.raw" grey 4 20000 || fail "grid: without the filter the window is not the display"
wmctrl -i -c "$window"
ended

echo "== no pictures folder named: F12 and Shift+F12 write to the program's own folder, never the working one"
mkdir -p "$work/cwd"
named_pictures=$XDG_PICTURES_DIR
unset XDG_PICTURES_DIR
cd "$work/cwd"
start shots --scale 2 --palette grey
cd - >/dev/null
export XDG_PICTURES_DIR=$named_pictures
own=$work/data/morvathelquint/pictures
keys key --delay 60 Return Return
poll events shots 4 || fail "shots: the keys did not arrive"
sleep 0.3
"$PROBE" still "$window" 500 || fail "shots: the menu does not stand still"
keys key F12
poll grep -q '^Screenshot saved to ' "$work/shots.out" || fail "shots: F12 said nothing: $(cat "$work/shots.out")"
shot=$(sed -n 's/^Screenshot saved to //p' "$work/shots.out")
[ "$(dirname "$shot")" = "$own" ] || fail "shots: the screenshot went to $shot"
# Over the menu the notice that names the file takes the bottom line only, a line at a time.
shown_raw shots
noticed() {
  read -r _ top _ bottom <<<"$("$PROBE" box "$window" "$work/shots.raw" grey 2)"
  [ "$top" != none ]
}
poll noticed || fail "shots: no notice over the menu"
[ "$top" -ge 84 ] && [ "$bottom" -le 91 ] || fail "shots: the notice covers rows $top to $bottom, not the bottom line"
# The picture is the display the window shows, as the headless runner writes it.
ticks=$(tail -n1 "$work/shots.frames" | cut -d' ' -f1)
"$HEADLESS" --keys "$work/shots.events" --seed "$SEED" --settings "$work/shots.reference" --ticks "$ticks" \
  --png "$work/shots.png" --scale 2 --palette grey || fail "shots: the headless runner failed"
cmp -s "$shot" "$work/shots.png" || fail "shots: the screenshot is not the display"
keys key shift+F12
poll grep -q '^Recording an animation to ' "$work/shots.out" || fail "shots: Shift+F12 said nothing"
keys key shift+F12
poll grep -q '^Animation saved to ' "$work/shots.out" || fail "shots: the animation was not saved: $(cat "$work/shots.out")"
[ "$(dirname "$(sed -n 's/^Animation saved to //p' "$work/shots.out")")" = "$own" ] ||
  fail "shots: the animation went to $(sed -n 's/^Animation saved to //p' "$work/shots.out")"
wmctrl -i -c "$window"
ended
[ -z "$(ls -A "$work/cwd")" ] || fail "shots: files in the working folder: $(ls -A "$work/cwd")"

echo "== a scale too large for the screen is lowered, with a message; --help has no dangling lines"
start huge --scale 64
poll grep -q 'scale 64 does not fit the screen; using ' "$work/huge.err" || fail "huge: no message: $(cat "$work/huge.err")"
width=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1] }')
[ "$width" -le 1280 ] || fail "huge: a window $width pixels wide on a screen of 1280"
wmctrl -i -c "$window"
ended
"$GAME" --help >"$work/help.txt"
! grep -Eq 'Excludes:|--seed' "$work/help.txt" || fail "help: $(grep -E 'Excludes:|--seed' "$work/help.txt")"
"$GAME" --seed 3 --replay "$work/none.replay" >/dev/null 2>&1 && fail "--seed with --replay was accepted"
[ $? -eq 2 ] || fail "--seed with --replay: not a usage error"

echo "== once a watched replay is over, the player's own games are stored in the player's file"
"$HEADLESS" --settings "$work/watched.start" --ticks 1 >/dev/null
"$HEADLESS" --settings "$work/watched.start" --ticks 20 --record "$work/watched.replay" >/dev/null
mine=$work/data/morvathelquint/settings watching=$work/data/morvathelquint/replay-settings
"$GAME" --replay "$work/watched.replay" --event-log "$work/watched.events" >"$work/watched.out" 2>"$work/watched.err" &
game=$!
pids+=("$game")
await_window watched
poll grep -q "the game is yours" "$work/watched.out" "$work/watched.err" || fail "watched: the replay did not end"
# The title, the menu, its options entry, the ship speed stepped from 2 to 3.
keys key --delay 80 Return Down Return Return
poll events watched 4 || fail "watched: the keys did not arrive"
wmctrl -i -c "$window"
ended
speed() { od -An -tu1 -j17 -N1 "$1" | tr -d ' '; }
[ "$(speed "$mine")" = 3 ] || fail "watched: the player's file holds ship speed $(speed "$mine" 2>/dev/null)"
[ "$(speed "$watching")" = 2 ] || fail "watched: replay-settings holds ship speed $(speed "$watching")"

echo "== a state loaded over a settings file of any record length lowers none of its hiscores"
start taken
keys key F2
poll grep -q "State 0 saved" "$work/taken.out" "$work/taken.err" || fail "loaded: F2 saved no state"
wmctrl -i -c "$window"
ended
for length in 12 16 20; do
  # 300, 200, 100; then the options 11 and 3; then four bytes more.
  body='\x2c\x01\x00\x00\xc8\x00\x00\x00\x64\x00\x00\x00'
  [ "$length" -lt 16 ] || body+='\x0b\x03\x00\x00'
  [ "$length" -lt 20 ] || body+='\xe0\xe1\xe2\xe3'
  size=$(printf '\\x%02x' "$length")
  printf "$size\\x00$size\\x00$body\\x00\\x00\\x00\\x00\\x7f\\x51\\x4f\\x56" >"$work/loaded$length.settings"
  cp "$work/loaded$length.settings" "$work/loaded$length.before"
  start "loaded$length"
  keys key F4
  poll grep -q "State 0 loaded" "$work/loaded$length.out" "$work/loaded$length.err" || fail "loaded: F4 loaded no state"
  wmctrl -i -c "$window"
  ended
  cmp -s "$work/loaded$length.before" "$work/loaded$length.settings" ||
    fail "loaded: the $length-byte record became $(od -An -tx1 "$work/loaded$length.settings")"
done

echo "== a final save that fails: a message and status 1"
echo "a file where a folder should be" >"$work/blocked"
"$GAME" --settings "$work/blocked/settings" --seed "$SEED" >"$work/blocked.out" 2>"$work/blocked.err" &
game=$!
pids+=("$game")
await_window blocked
wmctrl -i -c "$window"
status=0
wait "$game" || status=$?
[ "$status" -eq 1 ] || fail "blocked: exit status $status"
grep -q 'settings not saved' "$work/blocked.err" || fail "blocked: no message: $(cat "$work/blocked.err")"
echo "PASS"
