#!/usr/bin/env bash
# Hostile and unlucky files around the window: FIFOs, link loops, names too
# long, folders that cannot be reached, TOML nested past its bounds. Each is
# told with its path and reason, nothing hangs, the game goes on, and a run
# with --record still ends with its whole replay. A save state is flushed,
# renamed and its folder flushed.
#   hostile_test.sh GAME PROBE HEADLESS
set -euo pipefail
GAME=$1 PROBE=$2 HEADLESS=$3
source "$(dirname "$0")/../xsession.sh"

game=0 window=""
# start NAME ARGS...: the game with its own logs and an environment set by the caller.
start() {
  local name=$1; shift
  "$GAME" --seed 3 --event-log "$work/$name.events" --hash-frames "$work/$name.frames" --no-pause-on-focus-loss \
    "$@" >"$work/$name.out" 2>"$work/$name.err" &
  game=$!
  pids+=("$game")
  await_window "$name"
}
said() { grep -qF -- "$2" "$work/$1.out" "$work/$1.err"; }
# told NAME TEXT...: each text appears in the program's output.
told() {
  local name=$1 text; shift
  for text in "$@"; do poll said "$name" "$text" || fail "$name: not told \"$text\": $(cat "$work/$name.err")"; done
}
# goes_on NAME: frames are still being painted.
goes_on() {
  local before
  before=$(lines "$work/$1.frames")
  grew() { [ "$(lines "$work/$1.frames")" -gt $((before + 5)) ]; }
  poll grew "$1" || fail "$1: the game stopped"
}
deep_key() { printf 'a.%.0s' $(seq "$1"); }

echo "== FIFOs, a TOML key of 40,000 parts and a pictures folder that is a link loop"
mkdir -p "$work/one/config/morvathelquint" "$work/one/state/morvathelquint" "$work/one/data/morvathelquint/states"
mkfifo "$work/one/state/morvathelquint/look.toml" "$work/one/data/morvathelquint/states/slot-0.state" \
  "$work/one/data/morvathelquint/states/slot-1.png"
echo "$(deep_key 40000)a = 1" >"$work/one/config/morvathelquint/config.toml"
ln -s "$work/one/pictures" "$work/one/pictures"
XDG_CONFIG_HOME=$work/one/config XDG_STATE_HOME=$work/one/state XDG_DATA_HOME=$work/one/data \
  XDG_PICTURES_DIR=$work/one/pictures start one --settings "$work/one.settings" --record "$work/one.replay"
told one "$work/one/state/morvathelquint/look.toml: is not a regular file" \
  "config.toml:1:64: a key of more than 32 dotted parts (the file is not read)"
keys key --delay 100 Return F2 F7 F2 F12 F8
told one "state 0 not saved: cannot write $work/one/data/morvathelquint/states/slot-0.state: is not a regular file" \
  "State 1 saved" "no screenshot: $work/one/pictures/" "Too many levels of symbolic links" \
  "cannot remember the look: cannot write $work/one/state/morvathelquint/look.toml: is not a regular file"
goes_on one
wmctrl -i -c "$window"
ended
[ -p "$work/one/data/morvathelquint/states/slot-0.state" ] && [ -p "$work/one/data/morvathelquint/states/slot-1.png" ] ||
  fail "one: a FIFO was replaced"
ticks=$(sed -n 's/^ticks //p' "$work/one.replay")
[ "$ticks" -gt 0 ] && [ "$ticks" -eq "$(tail -n1 "$work/one.frames" | cut -d' ' -f1)" ] ||
  fail "one: the replay holds ticks $ticks, the run painted $(tail -n1 "$work/one.frames")"
"$GAME" --print-config >/dev/null 2>"$work/print.err" </dev/null &&
  XDG_CONFIG_HOME=$work/one/config "$GAME" --print-config >/dev/null 2>"$work/print.err" ||
  fail "print-config: exit status $?: $(cat "$work/print.err")"
grep -qF "dotted parts" "$work/print.err" || fail "print-config: the deep key was not told: $(cat "$work/print.err")"

echo "== a name too long, a settings file and a states folder that are link loops, a header of 100,000 parts"
mkdir -p "$work/two/config/morvathelquint" "$work/two/data/morvathelquint"
echo "[$(deep_key 100000)a]" >"$work/two/config/morvathelquint/config.toml"
ln -s "$work/two/data/morvathelquint/states" "$work/two/data/morvathelquint/states"
ln -s "$work/two.settings" "$work/two.settings"
long=$work/two/$(printf 'x%.0s' $(seq 100))
for _ in $(seq 50); do long=$long/$(printf 'x%.0s' $(seq 100)); done
XDG_CONFIG_HOME=$work/two/config XDG_STATE_HOME=$long XDG_DATA_HOME=$work/two/data \
  start two --settings "$work/two.settings"
told two "look.toml: File name too long" "cannot read the settings file $work/two.settings" \
  "config.toml:1:65: a key of more than 32 dotted parts"
keys key --delay 100 F6 F2 F4 F8
told two "state 9 not saved: cannot create $work/two/data/morvathelquint/states: Too many levels of symbolic links" \
  "state 9 not loaded from $work/two/data/morvathelquint/states/slot-9.state: Too many levels of symbolic links" \
  "cannot remember the look: cannot write $long/morvathelquint/look.toml: File name too long"
goes_on two
wmctrl -i -c "$window"
ended

echo "== the test logs and the replay refuse a FIFO at once"
mkfifo "$work/log.fifo"
for option in --event-log --hash-frames --record; do
  status=0
  timeout 20 "$GAME" --settings "$work/logs.settings" "$option" "$work/log.fifo" 2>"$work/logs.err" || status=$?
  [ "$status" -eq 1 ] || fail "$option FIFO: exit status $status"
  grep -qF "cannot write $work/log.fifo: is not a regular file" "$work/logs.err" || fail "$option: $(cat "$work/logs.err")"
done

echo "== a save state reaches the disk: written, flushed, renamed, its folder flushed"
if command -v strace >/dev/null; then
  export XDG_CONFIG_HOME=$work/three/config XDG_STATE_HOME=$work/three/state XDG_DATA_HOME=$work/three/data
  "$GAME" --seed 3 --settings "$work/three.settings" --no-pause-on-focus-loss >"$work/three.out" 2>"$work/three.err" &
  game=$!
  pids+=("$game")
  await_window three
  strace -f -y -qq -o "$work/three.trace" -e trace=fsync,fdatasync,rename,renameat,renameat2 -p "$game" &
  tracer=$!
  pids+=("$tracer")
  # Every thread of the game traced before the key: a busy machine can take longer than a guess to attach.
  traced() {
    local task
    for task in /proc/"$game"/task/*/status; do
      [ "$(awk '/^TracerPid:/ { print $2 }' "$task" 2>/dev/null)" = "$tracer" ] || return 1
    done
  }
  poll traced || fail "three: strace did not attach to the game"
  keys key F2
  told three "State 0 saved"
  sleep 0.5
  kill "$tracer"; wait "$tracer" 2>/dev/null || true
  # A tracer ended while it attached can leave the game stopped, which no later kill would end.
  kill -CONT "$game" 2>/dev/null || true
  states=$work/three/data/morvathelquint/states
  for file in slot-0.state slot-0.png; do
    # F: the file flushed, R: renamed into place, D: the folder flushed; in that order.
    order=$(awk -v part="<$states/$file.part-" -v target="$states/$file\"" -v folder="<$states>" '
      index($0, "fsync(") && index($0, part) { printf "F" }
      index($0, "rename") && index($0, target) { printf "R" }
      index($0, "fsync(") && index($0, folder) { printf "D" }' "$work/three.trace")
    [[ $order == *FRD* ]] || fail "three: $file is not flushed, renamed and its folder flushed ($order): $(cat "$work/three.trace")"
  done
  wmctrl -i -c "$window"
  ended
else
  echo "strace not found: the flushes are not checked"
fi
echo "PASS"
