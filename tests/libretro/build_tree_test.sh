#!/usr/bin/env bash
# RetroArch on the build tree's core as README starts it (tools/retroarch.sh),
# in a home of its own: the core is known with its info file, so F2 saves a
# state and F4 loads it, into the folder README names.
#   build_tree_test.sh CHECKOUT BUILD
set -euo pipefail
checkout=$1 build=$2
source "$(dirname "$0")/../xsession.sh"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
states=$XDG_DATA_HOME/morvathelquint/retroarch/states

# README's command, from the checkout, with RetroArch's log on; RetroArch asks
# GameMode over D-Bus at start and aborts without a session bus.
(cd "$checkout" && exec dbus-run-session -- tools/retroarch.sh --build "$build" --verbose) >"$work/ra.err" 2>&1 &
game=$!
pids+=("$game")
find_retroarch() { window=$(xdotool search --onlyvisible --class retroarch 2>/dev/null | head -n1) && [ -n "$window" ]; }
find_window=find_retroarch
poll find_retroarch || fail "no RetroArch window"
focus_window retroarch "$window"
logged() { grep -q -- "$1" "$work/ra.err"; }
# press KEY PATTERN: KEY until RetroArch's log says PATTERN (the first frames may come after the window).
press() {
  local i j
  for ((i = 0; i < 100; i++)); do
    keys key "$1"
    for ((j = 0; j < 10; j++)); do logged "$2" && return 0; sleep 0.02; done
    ! logged "Core does not support save states" || fail "RetroArch does not know the core's save states"
  done
  fail "$1 did not lead to \"$2\" in RetroArch's log"
}
press F2 '\[State\]: Saving state "'"$states"'/'
state=$(ls "$states"/*.state)
[ -s "$state" ] || fail "the state file is empty"
press F4 '\[State\]: Loading state "'"$states"'/'
# The core refuses a state it cannot take (and says so in the log); this one it took.
sleep 0.5
! logged "state not loaded" || fail "the core refused its own state: $(grep "state not loaded" "$work/ra.err")"
grep -q "Loading dynamic libretro core from: \"$build/ports/libretro/morvathelquint_libretro.so\"" "$work/ra.err" ||
  fail "RetroArch did not load the build's core"
[ -s "$XDG_CONFIG_HOME/morvathelquint/retroarch.cfg" ] || fail "no config of its own"
[ ! -e "$XDG_CONFIG_HOME/retroarch/retroarch.cfg" ] || fail "the player's own RetroArch config was written"
! logged "Failed saving config" || fail "RetroArch could not keep its config: $(grep "Failed saving config" "$work/ra.err")"
echo "RetroArch from the build tree saved and loaded a state in $states"
