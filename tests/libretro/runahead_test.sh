#!/usr/bin/env bash
# Run-ahead's second instance in Debian's RetroArch, turned off mid-game and
# on again (through the frontend's command port): the core's keyboard keys
# reach the frontend's own session while the second instance runs ahead, after
# it is gone and once it is back (a keyboard callback went to the second
# instance alone, and after it was gone to nothing, until the core was loaded
# again).
#   runahead_test.sh CORE_DIR CONFIG
set -euo pipefail
core_dir=$1 config=$2
source "$(dirname "$0")/../xsession.sh"
source "$(dirname "$0")/retroarch_lib.sh"

# The frontend's commands on a UDP port of 127.0.0.1.
port=$((40000 + RANDOM % 20000))
extra_config="run_ahead_enabled = \"true\"
run_ahead_secondary_instance = \"true\"
run_ahead_frames = \"2\"
network_cmd_enable = \"true\"
network_cmd_port = \"$port\"" ra_start game
ra_focus game
# The frame log of the first session is the frontend's own; the second
# instance's, frames ahead of it, is game.frames.second.
wait_for 60 "no second instance" test -s "$work/game.frames.second"
await_frame game 60

# keys_since FRAME: the frames from FRAME on whose state holds a key of the core's keyboard table.
keys_since() { settled game | awk -v from="$1" '$1 >= from' >"$work/since"; held_anywhere "$work/since" 0 $((keyboard_slots - 1)); }
from=$(last_frame game)
hold game Return 20
keys_since "$from" || fail "with the second instance on, Enter did not reach the frontend's session"

# second_runs FRAMES: whether the second instance's log grows while the game runs FRAMES frames.
second_runs() {
  local before
  before=$(wc -l <"$work/game.frames.second")
  await_frame game $(($(last_frame game) + $1))
  [ "$(wc -l <"$work/game.frames.second")" != "$before" ]
}
printf RUNAHEAD_TOGGLE >"/dev/udp/127.0.0.1/$port"
wait_for 60 "the second instance did not stop" eval '! second_runs 60'
from=$(last_frame game)
hold game 4 20
keys_since "$from" || fail "with run-ahead turned off, \"4\" did not reach the game"

# And on again: a new second instance runs ahead, and the keys still reach the game.
printf RUNAHEAD_TOGGLE >"/dev/udp/127.0.0.1/$port"
wait_for 60 "the second instance did not come back" second_runs 20
from=$(last_frame game)
hold game 6 20
keys_since "$from" || fail "with run-ahead on again, \"6\" did not reach the game"
echo "Run-ahead: the keyboard reached the game with the second instance, after it was turned off and on again"
