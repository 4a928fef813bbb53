#!/usr/bin/env bash
# The game left in progress, with real keys under X: a game quit by Ctrl+Q or
# ended by SIGTERM is kept and the next start offers it once (select resumes
# it paused on the frame it was left on, back starts afresh); a game left at
# the menu, a damaged state, one the game cannot reach and --no-resume keep or
# resume nothing.
#   resume_test.sh GAME STATE_TAMPER
set -euo pipefail
GAME=$1 TAMPER=$2
source "$(dirname "$0")/../xsession.sh"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
kept=$work/state/morvathelquint/resume.state
Offer="Resume the game you left? (select: resume, back: new game)"

game=0 window=""
# No fixed seed: a run with one is a test's or a measurement's, which keeps no game.
start() {
  local name=$1; shift
  "$GAME" --settings "$work/settings" --event-log "$work/$name.events" --hash-frames "$work/$name.frames" \
    --no-pause-on-focus-loss "$@" >"$work/$name.out" 2>"$work/$name.err" &
  game=$!
  pids+=("$game")
  await_window "$name"
}
frames() { [ "$(lines "$work/$1.frames")" -ge "$2" ]; }
said() { grep -qF "$2" "$work/$1.out" "$work/$1.err"; }
last_frame() { tail -n1 "$work/$1.frames" | cut -d' ' -f2; }
# Into a game and steering for a moment: the display is the game's own.
play() {
  keys key --delay 60 Return Return Return
  poll events "$1" 6 || fail "$1: the keys did not arrive"
  keys keydown Right; sleep 0.3; keys keyup Right
  poll events "$1" 8 || fail "$1: the steering did not arrive"
}
# The window is up and has painted: any offer was made before its first frame.
painted() { poll frames "$1" 2 || fail "$1: nothing painted"; }

echo "== Ctrl+Q in a game keeps it; the next start offers it once, and select resumes it paused where it was"
start quit
play quit
keys key ctrl+q
ended
[ -s "$kept" ] || fail "quit: no state kept in $kept"
said quit "The game in progress is kept in $kept" || fail "quit: not told where it is kept"
left=$(last_frame quit)
start resumed
poll said resumed "$Offer" || fail "resumed: no offer: $(cat "$work/resumed.out")"
[ ! -e "$kept" ] || fail "resumed: the state is still there once offered"
keys key Return
poll said resumed "Resumed the game you left, paused where it was" || fail "resumed: select did not resume"
shown() { [ "$(last_frame resumed)" = "$left" ]; }
poll shown || fail "resumed: the frame shown is not the one the game was left on"
# Paused: P plays on.
before=$(lines "$work/resumed.frames")
keys key p
poll frames resumed $((before + 10)) || fail "resumed: P did not play on"

echo "== SIGTERM in a game keeps it too; back declines it, and it is not offered again"
kill -TERM "$game"
ended
[ -s "$kept" ] || fail "term: no state kept at SIGTERM"
start declined
poll said declined "$Offer" || fail "declined: no offer"
keys key Escape
# A new game: into it, then left at the menu (Escape pauses, the second leaves), then the window closed.
play declined
said declined "Resumed" && fail "declined: back resumed the game"
n=$(lines "$work/declined.events")
keys key --delay 100 Escape Escape
poll events declined $((n + 2)) || fail "declined: the second Escape did not reach the game"
wmctrl -i -c "$window"
ended
[ ! -e "$kept" ] || fail "declined: a game left at the menu was kept"
start fresh
painted fresh
said fresh "$Offer" && fail "fresh: offered again"
wmctrl -i -c "$window"
ended

echo "== a state the game cannot reach, or a damaged one, is refused with the reason; --no-resume neither keeps nor offers"
start damaged
play damaged
keys key ctrl+q
ended
cp "$kept" "$work/kept.state"
"$TAMPER" "$work/kept.state" "$kept" || fail "tamper: the state was not made"
start unreachable
poll said unreachable "$Offer" || fail "unreachable: no offer: $(cat "$work/unreachable.err")"
xdotool key Return
poll said unreachable "the game you left cannot be resumed: a state the game cannot reach (its display)" ||
  fail "unreachable: $(cat "$work/unreachable.err")"
said unreachable "Resumed" && fail "unreachable: resumed"
wmctrl -i -c "$window"
ended
cp "$work/kept.state" "$kept"
printf '\377\377\377\377' | dd of="$kept" bs=1 seek=2000 conv=notrunc status=none
start refused
poll said refused "the game you left cannot be resumed: damaged" || fail "refused: $(cat "$work/refused.err")"
[ ! -e "$kept" ] || fail "refused: the damaged state is still there"
painted refused
wmctrl -i -c "$window"
ended
cp "$work/kept.state" "$kept"
start off --no-resume
painted off
said off "$Offer" && fail "off: offered with --no-resume"
play off
keys key ctrl+q
ended
cmp -s "$kept" "$work/kept.state" || fail "off: the kept state was changed with --no-resume"
echo "ok"
