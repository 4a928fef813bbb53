#!/usr/bin/env bash
# Netplay in Debian's RetroArch: a host and a client on 127.0.0.1, each on a
# virtual X server of its own (each with its own keyboard focus), sharing the
# one player's RetroPad. Keys typed on either steer the ship on both, and the
# two cores stay in step: for every frame since the client joined, the state
# each core settled on (netplay runs a frame again when late input comes) is
# the same, byte for byte.
#   netplay_test.sh CORE_DIR CONFIG
set -euo pipefail
# RetroArch's host listens on every address, and on its LAN discovery port: in a
# network namespace of the test's own, with only the loopback up, it is reached
# on 127.0.0.1 alone. Where no namespace can be made the test is skipped.
if [ -z "${MORVATHELQUINT_NETPLAY_NAMESPACE:-}" ]; then
  command -v ip >/dev/null || { echo "skipped: ip (iproute2) not found"; exit 77; }
  for flags in -n -rn; do
    if unshare "$flags" true 2>/dev/null; then
      exec unshare "$flags" env MORVATHELQUINT_NETPLAY_NAMESPACE=1 sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
    fi
  done
  echo "skipped: no network namespace can be made here (unshare -n, unshare -rn)"
  exit 77
fi
core_dir=$1 config=$2
source "$(dirname "$0")/../xsession.sh"
source "$(dirname "$0")/retroarch_lib.sh"
host_display=$DISPLAY
start_x || start_x || start_x || fail "no second X server"
client_display=$DISPLAY

# A port nothing listens on.
for ((tries = 0; ; tries++)); do
  port=$((40000 + RANDOM % 20000))
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  ((tries < 20)) || fail "no free port"
done

# Both play the first RetroPad, its buttons ORed, its stick the larger.
share='netplay_share_digital = "2"
netplay_share_analog = "2"'
# Different seeds: the client's game is the host's only if it took the host's state.
DISPLAY=$host_display MORVATHELQUINT_SEED=11 extra_config=$share ra_start host --host --port "$port"
await_log host "You have joined as player 1"
DISPLAY=$client_display MORVATHELQUINT_SEED=12 extra_config="$share
netplay_request_device_p1 = \"true\"" ra_start client --connect 127.0.0.1 --port "$port"
await_log client "You have joined as player 1"
await_log host "client has joined as player 1"

export DISPLAY=$host_display
ra_focus host
start=$(last_frame host)
# The RetroPad's Start (S here) through the intro, the title and the menu into
# a game; the RetroPad's left (J), then the core's own keys: "4" and Enter.
for step in 1 2 3 4; do hold host s 20; await_frame host $(($(last_frame host) + 40)); done
hold host j 60
hold host 4 60
hold host Return 10
# The client's RetroPad right (L), then its "6".
DISPLAY=$client_display ra_focus client
DISPLAY=$client_display hold client l 60
DISPLAY=$client_display hold client 6 60
end=$(last_frame host)
# Frames settle once the other side's input for them is in: well behind the newest.
await_frame host $((end + 300))
await_frame client $((end + 300))

settled host >"$work/host.settled"
settled client >"$work/client.settled"
# The client's first frame after the host's state: the first of its frames
# with the host's state at it (before it joined it ran a game of its own).
joined=$(awk 'NR == FNR { state[$1] = $2; next } state[$1] == $2 { print $1; exit }' \
  "$work/host.settled" "$work/client.settled")
[ -n "$joined" ] || fail "the client never had the host's state"
((joined <= start)) || fail "the client joined at frame $joined, after the keys began (frame $start)"
# Neither side runs more than a second (60 frames) ahead of the other's input.
host_last=$(tail -n1 "$work/host.settled" | cut -d' ' -f1)
client_last=$(tail -n1 "$work/client.settled" | cut -d' ' -f1)
last=$(((host_last < client_last ? host_last : client_last) - 120))
awk -v from="$joined" -v to="$last" '$1 >= from && $1 <= to' "$work/host.settled" >"$work/host.compared"
awk -v from="$joined" -v to="$last" '$1 >= from && $1 <= to' "$work/client.settled" >"$work/client.compared"
((last - joined > end - start)) || fail "too few frames to compare ($joined to $last)"
if ! cmp -s "$work/host.compared" "$work/client.compared"; then
  diff "$work/host.compared" "$work/client.compared" | head -n 20 >&2
  fail "the client's game left the host's between frames $joined and $last"
fi
# The RetroPad's D-pad slot (the first after the keyboard's) held "4" (the host's
# J) and "6" (the client's L) in both games.
steered() { awk -v code="$2" -v slot="$keyboard_slots" '{ if (substr($3, 2 * slot + 1, 2) == code) found = 1 } END { exit !found }' "$work/$1.compared"; }
steered client 34 || fail "the host's RetroPad did not steer the client's game"
steered host 36 || fail "the client's RetroPad did not steer the host's game"
if held_anywhere "$work/host.compared" 0 $((keyboard_slots - 1)); then
  carried="the core's own keyboard keys were carried too"
else
  carried="RetroArch carried none of the core's own keyboard keys (only the RetroPad's)"
fi
echo "Netplay: frames $joined to $last the same on host and client; $carried"
