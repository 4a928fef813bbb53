#!/usr/bin/env bash
# Games for the hiscore board from the window under X, against the real board
# on 127.0.0.1: the run reaches the board with the score the board computed,
# and rewind, states and frame advance do nothing meanwhile; with the board
# gone at the game over the run is kept and told, then `morvathelquint-board
# submit` sends it; the next start sends what is still kept, and tells the
# board's answer. The board's answer stays in the window until a key, and the
# aids are back once the board's game is over; a board game quit before its
# game over is told at the next start as ended.
#   board_test.sh GAME PROBE HEADLESS BOARD [BOARD-OPTION...]
set -euo pipefail
GAME=$1 PROBE=$2 HEADLESS=$3 BOARD=$4
shift 4
board_options=("$@")  # --no-jail where the kernel cannot jail the verifier
source "$(dirname "$0")/../xsession.sh"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
runs=$work/data/morvathelquint/board-runs

server=0 url="" boards=0
# start_board: the board on a free port, on the same database each time; sets $server and $url.
start_board() {
  boards=$((boards + 1))
  "$BOARD" --listen 127.0.0.1:0 --database "$work/board.sqlite" ${board_options[@]+"${board_options[@]}"} \
    >"$work/board$boards.out" 2>"$work/board$boards.err" &
  server=$!
  pids+=("$server")
  poll grep -q '^listening on ' "$work/board$boards.out" || fail "the board did not start: $(cat "$work/board$boards.err")"
  url=$(sed -n 's|^listening on \(http://[0-9.:]*\)/*$|\1|p' "$work/board$boards.out")
}
stop_board() {
  kill -TERM "$server"
  wait "$server" || fail "the board ended with status $?"
}
# get PATH: the body of the board's answer.
get() {
  local port=${url##*:}
  exec 5<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$1" >&5
  sed '1,/^\r$/d' <&5
  exec 5<&-
}

game=0 window=""
# start NAME ARGS...: a board game in the window; sets $game and $window.
start() {
  local name=$1
  shift
  "$GAME" --scale 2 --board "$url" --event-log "$work/$name.events" --hash-frames "$work/$name.frames" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  game=$!
  pids+=("$game")
  await_window "$name"
}
told() { cat "$work/$1.out" "$work/$1.err" | grep -qF -- "$2"; }
# play NAME: from the title into a game, steering up into the UFOs until the last life is gone.
play() {
  poll told "$1" "Playing for the board" || fail "$1: not a board game: $(cat "$work/$1.err")"
  keys key --delay 100 Return Return
  poll test -s "$work/$1.events" || fail "$1: the keys did not arrive"
  sleep 0.3
}
game_over() {
  poll told "$1" "Game over: the run is kept" || fail "$1: no game over"
  keys keyup Up
}
kept() { ls "$runs/$1"/*.replay 2>/dev/null | head -n1; }

echo "== a board game: its score on the board; rewind, states and frame advance do nothing meanwhile"
start_board
mkdir -p "$XDG_CONFIG_HOME/morvathelquint"
printf '[board]\nname = "Desk <b>"\n' >"$XDG_CONFIG_HOME/morvathelquint/config.toml"
start honest
play honest
keys key F2 F4 p
sleep 0.5
paused=$(wc -l <"$work/honest.frames")
keys key k
sleep 0.5
[ "$(wc -l <"$work/honest.frames")" -eq "$paused" ] || fail "honest: frame advance stepped a tick"
keys key p keydown r keydown Up
game_over honest
keys keyup r
awk '$1 <= last { back = 1 } { last = $1 } END { exit back }' "$work/honest.frames" || fail "honest: the game was rewound"
! told honest "State 0" || fail "honest: a state was saved or loaded: $(cat "$work/honest.out")"
poll told honest "Board: rank 1 on the board with" || fail "honest: no rank told: $(cat "$work/honest.err")"
[ ! -e "$work/data/morvathelquint/states/slot-0.state" ] || fail "honest: a state was saved"
file=$(kept sent)
[ -n "$file" ] || fail "honest: the run was not kept with the runs sent"
points=$(grep -o 'with [0-9-]* points' "$work/honest.out" | head -n1 | cut -d' ' -f2)
entry=$(get /api/runs/1)
grep -qF "\"score\":$points," <<<"$entry" || fail "honest: the board holds $entry, the notice said $points"
grep -qF '"name":"Desk <b>"' <<<"$entry" || fail "honest: the name from the config file is not the board's: $entry"
# The kept run is the board's replay, and the headless runner plays it to the same score.
[ "$(get /api/runs/1/replay)" = "$(cat "$file")" ] || fail "honest: the board keeps another replay"
"$HEADLESS" --replay "$file" --settings "$work/honest.headless-settings" --dump "$work/honest.json"
tr -d ' \n' <"$work/honest.json" | grep -qF "\"hiscores\":[$points," || fail "honest: the runner scores otherwise"
told honest "The board game is over: rewind, save states" || fail "honest: the aids were not told back"
# The display the window shows now: the board run's start and every key the window logged.
shown_raw() {
  local ticks
  ticks=$(tail -n1 "$work/honest.frames" | cut -d' ' -f1)
  { grep -E '^(morvathelquint-replay|seed|settings) ' "$file"; sed 's/^/key /' "$work/honest.events"; echo "ticks $ticks"; } \
    >"$work/shown.replay"
  rm -f "$work/shown.settings"
  "$HEADLESS" --replay "$work/shown.replay" --settings "$work/shown.settings" --raw "$work/shown.raw" ||
    fail "honest: the headless runner failed"
}
notice_rows() { shown_raw; "$PROBE" box "$window" "$work/shown.raw" grey 2; }
# The notices before it go by a line every two seconds; the answer (one line)
# then stands longer than any of theirs, on the bottom line.
poll "$PROBE" still "$window" 2500 || fail "honest: the window never stood still"
read -r _ top _ bottom <<<"$(notice_rows)"
[ "$top" != none ] && [ "$top" -ge 84 ] || fail "honest: the board's answer did not stay on the bottom line ($top to $bottom)"
keys key x
gone() { [ "$(notice_rows)" = none ]; }
poll gone || fail "honest: the board's answer stayed after a key: $(notice_rows); $(cat "$work/honest.out")"
# The aids again: a state is saved.
keys key F2
poll told honest "State 0 saved" || fail "honest: no state saved once the board game was over: $(cat "$work/honest.out")"
wmctrl -i -c "$window"
ended

echo "== the board gone at the game over: told, the run kept; morvathelquint-board submit sends it"
start down --name Down
play down
stop_board
keys keydown Up
game_over down
poll told down "is not sent: no answer from $url" || fail "down: the failure was not told: $(cat "$work/down.err")"
told down "it is sent at the next start with --board, or by: morvathelquint-board submit" || fail "down: no word on sending later"
file=$(kept unsent)
[ -n "$file" ] || fail "down: the run was not kept"
wmctrl -i -c "$window"
ended
start_board
"$BOARD" submit "$url" "$file" >"$work/submit.out" 2>"$work/submit.err" || fail "submit: status $?: $(cat "$work/submit.err")"
grep -qF '"rank":' "$work/submit.out" || fail "submit: the board's answer is not printed: $(cat "$work/submit.out")"
grep -qF '"name":"Down"' "$work/submit.out" || fail "submit: not the kept run's player: $(cat "$work/submit.out")"
# The same bytes again (an answer that never came back): the board tells the entry it holds, and adds none.
entry=$(grep -o '(entry [0-9]*)' "$work/submit.err")
"$BOARD" submit "$url" "$file" >"$work/again.out" 2>"$work/again.err" || fail "submit again: status $?, $(cat "$work/again.err")"
grep -qF "$entry" "$work/again.err" || fail "submit again: not the entry $entry: $(cat "$work/again.err")"

echo "== the next board start sends the run still kept, and tells the board's answer"
start retry --name Retry
poll told retry "Board: rank" || fail "retry: $(cat "$work/retry.out" "$work/retry.err")"
told retry "$entry" || fail "retry: not the entry $entry: $(cat "$work/retry.out")"
[ -z "$(kept unsent)" ] && [ -n "$(kept sent)" ] || fail "retry: the answered run was not put with the runs sent"
wmctrl -i -c "$window"
ended

echo "== a board game quit before its game over: the next start says it was ended and not sent"
start left --name Left
play left
keys key ctrl+q
ended
[ -z "$(kept unsent)" ] || fail "left: a run left before its game over was kept"
start after --name After
poll told after "The board run you left was ended: nothing was sent to the board" || fail "after: $(cat "$work/after.err")"
wmctrl -i -c "$window"
ended
stop_board
echo "all board games passed"
