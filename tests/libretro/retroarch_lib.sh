# Sourced by the RetroArch tests that drive running frontends: each RetroArch
# gets its own folders and config, runs the core behind the frame log module
# (frame_log_core.cpp), and the tests wait on what the logs say, never on the
# clock. Needs $core_dir (the frame log module and its info file), $config and
# xsession.sh already sourced.

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails the test after SECONDS.
wait_for() {
  local seconds=$1 what=$2 i
  shift 2
  for ((i = 0; i < seconds * 20; i++)); do "$@" && return 0; sleep 0.05; done
  fail "$what (after $seconds s)"
}

# ra_start NAME [ARGS...]: starts RetroArch on $DISPLAY in the background with
# the config lines in $extra_config; its log is $work/NAME.err, its frames $work/NAME.frames.
ra_start() {
  local name=$1
  shift
  mkdir -p "$work/$name".{saves,states,system,shots,tmp}
  : >"$work/$name.opt"
  cat >"$work/$name.cfg" <<CFG
libretro_directory = "$core_dir"
libretro_info_path = "$core_dir"
savefile_directory = "$work/$name.saves"
savestate_directory = "$work/$name.states"
system_directory = "$work/$name.system"
screenshot_directory = "$work/$name.shots"
core_options_path = "$work/$name.opt"
playlist_directory = "$work/$name.playlists"
content_history_path = "$work/$name.history.lpl"
content_favorites_path = "$work/$name.favorites.lpl"
netplay_nickname = "$name"
netplay_public_announce = "false"
netplay_nat_traversal = "false"
netplay_use_mitm_server = "false"
netplay_allow_slaves = "false"
quit_press_twice = "false"
global_core_options = "true"
${extra_config:-}
CFG
  # RetroArch asks GameMode over D-Bus at start and aborts without a session bus.
  # It copies the core for run-ahead's second instance into the temporary folder
  # under the core's own name: a folder of its own, or RetroArchs running at the
  # same time overwrite each other's copy as it runs.
  TMPDIR="$work/$name.tmp" MORVATHELQUINT_FRAME_LOG="$work/$name.frames" dbus-run-session -- \
    retroarch --verbose --config "$config" --appendconfig "$work/$name.cfg" \
    -L "$core_dir/morvathelquint_frame_log_libretro.so" "$@" >"$work/$name.err" 2>&1 &
  pids+=($!)
  eval "ra_pid_$name=\$!"
}

# ra_running NAME: that RetroArch has not exited.
ra_running() { local pid="ra_pid_$1"; kill -0 "${!pid}" 2>/dev/null; }

# last_frame NAME: the frame count of the newest line of its frame log (0 before the first).
last_frame() {
  local line
  line=$(tail -n1 "$work/$1.frames" 2>/dev/null) || true
  echo "${line%% *}" | grep -E '^[0-9]+$' || echo 0
}

# await_frame NAME N: waits until its core has run frame N.
await_frame() {
  reached() {
    ra_running "$1" || fail "$1: RetroArch exited"
    (($(last_frame "$1") >= $2))
  }
  wait_for 120 "$1: frame $2 not reached (at $(last_frame "$1"))" reached "$1" "$2"
}

# await_log NAME PATTERN: waits until its log has a line matching PATTERN.
await_log() { wait_for 120 "$1: no \"$2\" in its log" grep -q -- "$2" "$work/$1.err"; }

# ra_focus NAME: gives the RetroArch window on $DISPLAY the focus.
find_retroarch() { window=$(xdotool search --onlyvisible --class retroarch 2>/dev/null | head -n1) && [ -n "$window" ]; }
find_window=find_retroarch
ra_focus() {
  wait_for 60 "$1: no RetroArch window" find_retroarch
  local game="ra_pid_$1"
  game=${!game}
  focus_window "$1" "$window"
}

# hold NAME KEY FRAMES: holds KEY on $DISPLAY for FRAMES frames of NAME's core.
hold() {
  local until=$(($(last_frame "$1") + $3)) game="ra_pid_$1"
  game=${!game}
  keys keydown "$2"
  await_frame "$1" "$until"
  keys keyup "$2"
}

# settled NAME: the last line logged for each frame, in frame order (a frame
# run again, as netplay does when late input comes in, counts as last run).
settled() { awk '{ last[$1] = $0 } END { for (f in last) print last[f] }' "$work/$1.frames" | sort -n; }

# The core's keyboard table (ports/libretro/keyboard.h): the first control slots
# of the frame log, before the RetroPad's.
keyboard_slots=28

# held_anywhere LINES FIRST LAST: whether a control slot from FIRST to LAST
# holds a code on any of the lines (the third field: two hex digits a slot).
held_anywhere() {
  awk -v first="$2" -v last="$3" '{ for (s = first; s <= last; s++) if (substr($3, 2 * s + 1, 2) != "00") found = 1 }
    END { exit !found }' "$1"
}
