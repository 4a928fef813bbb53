#!/usr/bin/env bash
# The packaged desktop program plays a game in a window: started as its desktop entry says,
# from the unpacked package, it replays a short game to the frames the packaged runner
# recorded.
#   window_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
here=$(dirname "$0")
source "$here/common.sh"
source "$here/../xsession.sh"
deb=$(package_file "$build" "$version")
root=$work/root
dpkg-deb -x "$deb" "$root"

# The game: intro, title, menu, a new game, fire while steering right.
"$root/usr/bin/morvathelquint-headless" --ticks 150 --settings "$work/runner.settings" --key "$GameKeys" \
  --record "$work/game.replay" --hash-frames "$work/runner.frames" 2>"$work/runner.err" || fail "the runner failed"

# The desktop entry's command, found on a PATH that has the package's games folder.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.morvathelquint.Morvathelquint.desktop")
read -r -a command <<<"$exec_line"
PATH=$root/usr/games:$PATH "${command[@]}" --settings "$work/window.settings" --replay "$work/game.replay" \
  --replay-exit --no-pause-on-focus-loss --hash-frames "$work/window.frames" >"$work/window.out" 2>"$work/window.err" &
game=$!
pids+=("$game")
await_window packaged
ended
[ "$(wc -l <"$work/window.frames")" -gt 100 ] || fail "too few frames in the window: $(wc -l <"$work/window.frames")"
cmp "$work/runner.frames" "$work/window.frames" || fail "the window's frames differ: $(diff "$work/runner.frames" "$work/window.frames" | head -5)"
cmp "$work/runner.settings" "$work/window.settings" || fail "the window left other settings"
echo "the packaged desktop program played $(wc -l <"$work/window.frames") frames of a game in a window"
