#!/usr/bin/env bash
# Rewind, slow motion and save states in the window with real keys: rewinding
# shows the earlier frames in reverse and play goes on from there (the recorded
# replay, with the rewound part cut, plays back to the same frames headless);
# slow motion halves the pace and its replay plays back the same; a state
# saved, played past and loaded is the saved one; a damaged state is refused;
# a slot chosen shows its thumbnail and what it holds.
#   travel_test.sh GAME PROBE HEADLESS
set -euo pipefail
GAME=$1 PROBE=$2 HEADLESS=$3
SEED=5
source "$(dirname "$0")/../xsession.sh"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
states=$work/data/morvathelquint/states

game=0 window=""
start() {
  local name=$1; shift
  "$GAME" --settings "$work/$name.settings" --event-log "$work/$name.events" --hash-frames "$work/$name.frames" \
    --no-pause-on-focus-loss "$@" >"$work/$name.out" 2>"$work/$name.err" &
  game=$!
  pids+=("$game")
  await_window "$name"
}
said() { grep -q "$2" "$work/$1.out" "$work/$1.err"; }

echo "== holding R rewinds frame by frame at the game's pace; play resumes from the frame shown"
start rewind --seed "$SEED" --scale 2 --record "$work/rewind.replay"
keys key --delay 60 Return Return Return
poll events rewind 6 || fail "rewind: the keys did not arrive"
keys keydown Right; sleep 0.6; keys keyup Right
sleep 1.6
# Held with no key repeats, like a controller's shoulder: 1.5 s is 50 ticks at the game's pace.
poll "$PROBE" repeat off || fail "rewind: cannot turn the key repeat off"
keys keydown r; sleep 1.5; keys keyup r
"$PROBE" repeat on
# A state saved where the rewind stopped, then a moment without keys.
keys key F2
poll said rewind "State 0 saved" || fail "rewind: F2 said nothing: $(cat "$work/rewind.out" "$work/rewind.err")"
sleep 0.6
# The frames shown while rewinding: consecutive earlier ticks, each the frame that tick showed.
# Only up to where the rewind stopped: play then goes on with the keys held now, and a
# rewind that reached back past the release of Right (a busy machine's late key-up)
# rightly shows other frames for the ticks played again.
awk 'NR == FNR { if (FNR > 1 && $1 < last) end = FNR; last = $1; next }
     FNR == 1 { last = 0 }
     FNR <= end { if (seen[$1] == "") seen[$1] = $2; else if (seen[$1] != $2) { print "tick " $1 " showed another frame"; bad = 1 }
       if (FNR > 1 && $1 < last && $1 != last - 1) { print "a gap after tick " last; bad = 1 }
       if ($1 < last) back++; last = $1 }
     END { print back " ticks back in 1.5 s"; if (back < 30) bad = 1; exit bad }' "$work/rewind.frames" "$work/rewind.frames" ||
  fail "rewind: $(tail -n 5 "$work/rewind.frames")"
# Play on past where the rewind started, firing, then quit.
peak=$(sort -n "$work/rewind.frames" | tail -n1 | cut -d' ' -f1)
keys keydown space
past() { [ "$(tail -n1 "$work/rewind.frames" | cut -d' ' -f1)" -gt $((peak + 20)) ]; }
poll past || fail "rewind: play did not resume"
keys keyup space
sleep 0.2
wmctrl -i -c "$window"
ended
# The window's surviving timeline: the last frame it showed for each tick.
awk '{ h[$1] = $2; if ($1 > m) m = $1 } END { for (t = 1; t <= m; t++) print t, h[t] }' "$work/rewind.frames" >"$work/rewind.timeline"
"$HEADLESS" --replay "$work/rewind.replay" --settings "$work/rewind.reference" --hash-frames "$work/rewind.headless" ||
  fail "rewind: the headless replay failed"
cmp "$work/rewind.timeline" "$work/rewind.headless" ||
  fail "rewind: the replay does not give the window's frames: $(diff "$work/rewind.timeline" "$work/rewind.headless" | head -5)"
# The headless runner restored from the state saved there shows the next frames the window showed.
tail -c +33 "$states/slot-0.state" >"$work/rewound.snapshot"
"$HEADLESS" --load-state "$work/rewound.snapshot" --settings "$work/rewound.settings" --ticks 8 \
  --hash-frames "$work/rewound.frames" || fail "rewind: the headless runner refused the state"
next=$(cut -d' ' -f2 "$work/rewound.frames" | tr '\n' ' ')
[ "$(wc -l <"$work/rewound.frames")" -eq 8 ] || fail "rewind: the restored run painted $(wc -l <"$work/rewound.frames") frames"
cut -d' ' -f2 "$work/rewind.timeline" | tr '\n' ' ' | grep -qF "$next" ||
  fail "rewind: the frames after the state are not the window's: $next"

echo "== holding E plays at half the speed; the replay recorded meanwhile plays back to the same frames"
start slow --seed "$SEED" --scale 2 --record "$work/slow.replay" --stats "$work/slow.stats"
keys key --delay 60 Return Return Return
poll events slow 6 || fail "slow: the keys did not arrive"
poll "$PROBE" repeat off || fail "slow: cannot turn the key repeat off"
keys keydown e
keys keydown Right
poll events slow 7 || fail "slow: Right did not arrive"
sleep 1.5
keys keyup Right
poll events slow 8 || fail "slow: the release of Right did not arrive"
keys keyup e
"$PROBE" repeat on
keys key space
poll events slow 10 || fail "slow: space did not arrive"
wmctrl -i -c "$window"
ended
# Ticks a second while Right was held, by the window's own logs: 33.3 at the game's pace, so
# half of that, with room for a busy machine's stalls (neither the pace nor a standstill).
slow=$(held_rate "$work/slow.events" "$work/slow.stats" 54) || fail "slow: $slow"
echo "slow motion: $slow ticks a second"
awk -v r="$slow" 'BEGIN { exit !(r >= 6.7 && r <= 25) }' || fail "slow: $slow ticks a second in slow motion"
"$HEADLESS" --replay "$work/slow.replay" --settings "$work/slow.reference" --hash-frames "$work/slow.headless" ||
  fail "slow: the headless replay failed"
cmp "$work/slow.frames" "$work/slow.headless" ||
  fail "slow: the replay does not give the window's frames: $(diff "$work/slow.frames" "$work/slow.headless" | head -5)"

echo "== F2 saves slot 0; played past, F4 loads it back; the state saved again is the same"
start states --seed "$SEED" --scale 2
keys key --delay 60 Return Return Return
poll events states 6 || fail "states: the keys did not arrive"
keys keydown Left; sleep 0.5; keys keyup Left
keys key p F2
poll said states "State 0 saved to $states/slot-0.state" || fail "states: F2 said nothing: $(cat "$work/states.out")"
[ -s "$states/slot-0.png" ] || fail "states: no thumbnail"
keys key p
keys keydown Right; sleep 0.8; keys keyup Right
keys key p
keys key F4
poll said states "State 0 loaded" || fail "states: F4 said nothing: $(cat "$work/states.out" "$work/states.err")"
keys key F7 F2
poll said states "State 1 saved" || fail "states: the second save said nothing"
# What the headless runner sees in each snapshot (a state file is a 32-byte header and the snapshot).
tail -c +33 "$states/slot-0.state" >"$work/slot-0.snapshot"
tail -c +33 "$states/slot-1.state" >"$work/slot-1.snapshot"
for slot in 0 1; do
  "$HEADLESS" --load-state "$work/slot-$slot.snapshot" --settings "$work/slot-$slot.settings" --ticks 0 --hash \
    --dump "$work/slot-$slot.json" >"$work/slot-$slot.hash" || fail "states: the headless runner refused slot $slot"
done
cmp "$work/slot-0.json" "$work/slot-1.json" || fail "states: the loaded state differs: $(diff "$work/slot-0.json" "$work/slot-1.json" | head)"
grep -q '"screenState": 3,' "$work/slot-0.json" || fail "states: the state was not saved in a game"
# The load's frame is logged under the tick the window stood at, which has been logged already: it is
# the save's, however many ticks the pause let through before it took hold.
shown=$(awk 'NR > 1 && $1 <= last { print $2; exit } { last = $1 }' "$work/states.frames")
[ "$shown" = "$(cat "$work/slot-0.hash")" ] || fail "states: the window showed $shown after the load, the save is $(cat "$work/slot-0.hash")"

echo "== a damaged state is refused with a notice, and the game goes on"
cp "$states/slot-0.state" "$states/slot-2.state"
printf '\x55' | dd of="$states/slot-2.state" bs=1 seek=4000 conv=notrunc status=none
keys key F7
sleep 0.3
frames=$(lines "$work/states.frames")
keys key F4
poll said states "state 2 not loaded from .*/slot-2.state: damaged: the checksum does not match" ||
  fail "states: the damaged state was not refused: $(cat "$work/states.err")"
"$PROBE" changes "$window" 3000 || fail "states: no notice in the paused window"
[ "$(lines "$work/states.frames")" -eq "$frames" ] || fail "states: the refused state changed the display"
keys key F6 F6 F6 F4
poll said states "state 9 not loaded from .*/slot-9.state: empty slot" || fail "states: an empty slot was not told: $(cat "$work/states.err")"
keys key p
more() { [ "$(lines "$work/states.frames")" -gt $((frames + 10)) ]; }
poll more || fail "states: the game did not go on"

echo "== F7 shows the slot's thumbnail over the display, with what it holds, until a key"
grep -Eq '^in a game, [0-9]+ points$' "$states/slot-0.about" || fail "slots: slot 0 says $(cat "$states/slot-0.about")"
"$HEADLESS" --load-state "$work/slot-0.snapshot" --settings "$work/slot-0.settings" --ticks 0 --raw "$work/slot-0.raw" ||
  fail "slots: the headless runner refused slot 0"
keys key p
keys key F7
# From slot 9 to slot 0: its picture, and the caption on the bottom line alone.
thumbnail() {
  read -r _ top _ bottom <<<"$("$PROBE" box "$window" "$work/slot-0.raw" grey 2)"
  [ "$top" = none ] || [ "$top" -ge 84 ]
}
poll thumbnail || fail "slots: the window does not show slot 0's thumbnail ($top to $bottom)"
# Longer than a notice's line: still there.
sleep 2.5
thumbnail || fail "slots: the thumbnail went before a key ($top to $bottom)"
keys key x
gone() { ! thumbnail; }
poll gone || fail "slots: the thumbnail stayed after a key"

echo "== Shift+F4 undoes the load: back to the game the load replaced"
replaced=$(tail -n1 "$work/states.frames" | cut -d' ' -f2)
loads=$(grep -c "State 0 loaded" "$work/states.out")
keys key F4
another_load() { [ "$(grep -c "State 0 loaded" "$work/states.out")" -gt "$loads" ]; }
poll another_load || fail "undo: F4 said nothing"
loaded=$(tail -n1 "$work/states.frames" | cut -d' ' -f2)
[ "$loaded" != "$replaced" ] || fail "undo: the load showed the same frame: the test proves nothing"
keys key shift+F4
poll said states "Load undone" || fail "undo: Shift+F4 said nothing: $(cat "$work/states.out")"
back() { [ "$(tail -n1 "$work/states.frames" | cut -d' ' -f2)" = "$replaced" ]; }
poll back || fail "undo: the window shows $(tail -n1 "$work/states.frames"), not the frame before the load ($replaced)"
wmctrl -i -c "$window"
ended
echo "PASS"
