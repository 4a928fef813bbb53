#!/usr/bin/env bash
# An input movie in Debian's RetroArch with the core's own keyboard keys: the
# keys, polled through input_state, are what the movie records, and played
# back the movie gives the same frames, state for state.
#
# RetroArch 1.14 writes each value of a movie twice and reads it once, so
# that its own playback leaves the recorded frames at the first key.
# The test plays the movie as 1.14 should have written it: every other value.
#   movie_test.sh CORE_DIR CONFIG
set -euo pipefail
core_dir=$1 config=$2
source "$(dirname "$0")/../xsession.sh"
source "$(dirname "$0")/retroarch_lib.sh"

MORVATHELQUINT_SEED=21 ra_start record --bsvrecord "$work/keys.bsv"
ra_focus record
await_frame record 30
# Enter through the intro, the title and the menu into a game; there "4"
# steers left, "6" right and keypad 5 fires.
for step in 1 2 3 4; do hold record Return 10; await_frame record $(($(last_frame record) + 40)); done
hold record 4 40
hold record 6 20
hold record KP_5 20
await_frame record $(($(last_frame record) + 30))
# RetroArch's quit key, held until it quits (a press and release between two
# frames goes unseen); the movie is closed as it ends.
game=$ra_pid_record keys keydown Escape
wait_for 60 "record: RetroArch did not quit" eval '! ra_running record'
release_keys Escape
settled record >"$work/record.settled"
held_anywhere "$work/record.settled" 0 $((keyboard_slots - 1)) || fail "no keyboard key reached the core"

# The movie: a 16-byte head (its fourth word the state's size), the state, then
# the values the core read, frame after frame: the pad's bits, the stick's x
# and y, and the keys of the core's keyboard table a frame; 1.14 writes twice that.
frames=$(wc -l <"$work/record.settled")
state=$(od -An -t u4 -j 12 -N 4 "$work/keys.bsv" | tr -d ' ')
values=$((($(stat -c %s "$work/keys.bsv") - 16 - state) / 2))
read_values=$((3 + keyboard_slots))
case $((values / frames)) in
  "$read_values") cp "$work/keys.bsv" "$work/play.bsv" ;;
  $((2 * read_values))) perl -e 'local $/; my $m = <STDIN>; my $head = 16 + $ARGV[0];
        my @v = unpack("(a2)*", substr($m, $head)); print substr($m, 0, $head), @v[grep { $_ % 2 == 0 } 0 .. $#v];' \
        "$state" <"$work/keys.bsv" >"$work/play.bsv" ;;
  *) fail "the movie holds $((values / frames)) values a frame ($values for $frames frames), not the $read_values the core reads" ;;
esac

MORVATHELQUINT_SEED=22 ra_start play --bsvplay "$work/play.bsv" --eof-exit
wait_for 120 "play: RetroArch did not stop at the movie's end" eval '! ra_running play'
settled play >"$work/play.settled"
last=$(($(tail -n1 "$work/play.settled" | cut -d' ' -f1) - 1))
((last >= frames - 2)) || fail "the movie played only $last of its $frames frames"
awk -v to="$last" '$1 <= to' "$work/record.settled" >"$work/record.compared"
awk -v to="$last" '$1 <= to' "$work/play.settled" >"$work/play.compared"
if ! cmp -s "$work/record.compared" "$work/play.compared"; then
  diff "$work/record.compared" "$work/play.compared" | head -n 20 >&2
  fail "the movie played back to other frames than it recorded"
fi
echo "Movie: $last frames with keyboard input played back the same"
