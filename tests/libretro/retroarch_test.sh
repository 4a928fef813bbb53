#!/usr/bin/env bash
# The core in Debian's RetroArch under a virtual X server: the screenshot after
# N frames is the headless runner's display after the same game time, in the
# palette chosen in the core options.
#   retroarch_test.sh CORE INFO_DIR HEADLESS PNG_SAME CONFIG
set -euo pipefail
core=$1 info=$2 headless=$3 png_same=$4 config=$5
source "$(dirname "$0")/../xsession.sh"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

# retroarch_run NAME ARGS...: one run with our config and folders of its own.
retroarch_run() {
  local name=$1
  shift
  cat >"$work/$name.cfg" <<CFG
libretro_info_path = "$info"
savefile_directory = "$work/$name.saves"
savestate_directory = "$work/$name.states"
system_directory = "$work/$name.system"
screenshot_directory = "$work/$name.shots"
core_options_path = "$work/$name.opt"
content_history_path = "$work/$name.history.lpl"
content_favorites_path = "$work/$name.favorites.lpl"
content_music_history_path = "$work/$name.music.lpl"
content_video_history_path = "$work/$name.video.lpl"
content_image_history_path = "$work/$name.image.lpl"
playlist_directory = "$work/$name.playlists"
global_core_options = "true"
${extra_config:-}
CFG
  mkdir -p "$work/$name".{saves,states,system,shots,tmp}
  [ -f "$work/$name.opt" ] || : >"$work/$name.opt"
  # RetroArch asks GameMode over D-Bus at start and aborts without a session bus.
  # Run-ahead's second instance is a copy of the core in the temporary folder,
  # under the core's name: a folder of its own keeps other RetroArchs off it.
  if ! TMPDIR="$work/$name.tmp" timeout 120 dbus-run-session -- retroarch --config "$config" --appendconfig "$work/$name.cfg" \
      -L "$core" "$@" >"$work/$name.err" 2>&1; then
    fail "retroarch ($name) failed"
  fi
}

# same_as_headless NAME FRAMES PALETTE: the screenshot against the runner's display,
# from a first start, after the ticks of FRAMES frames at 60 a second (5 ticks every 9 frames).
same_as_headless() {
  local name=$1 frames=$2 palette=$3 ticks=$(($2 * 5 / 9))
  "$headless" --settings "$work/$name.settings" --ticks "$ticks" --png "$work/$name.expected.png" --scale 1 \
    --palette "$palette" || fail "headless run"
  "$png_same" "$work/$name.png" "$work/$name.expected.png" 2>>"$work/$name.err" ||
    fail "$name: RetroArch's frame $frames is not the runner's tick $ticks"
}

# A first start: the intro scrolls one row a tick, so every frame count shows
# another picture. The settings file is left in the save folder.
retroarch_run intro --max-frames=200 --max-frames-ss --max-frames-ss-path="$work/intro.png"
[ -s "$work/intro.png" ] || fail "no screenshot"
same_as_headless intro 200 grey
[ -s "$work/intro.saves/morvathelquint.settings" ] || fail "no settings file in the save folder"

# The palette from the core options file.
echo 'morvathelquint_palette = "amber"' >"$work/amber.opt"
retroarch_run amber --max-frames=150 --max-frames-ss --max-frames-ss-path="$work/amber.png"
same_as_headless amber 150 amber
# An input movie, recorded from a first start and played back in a session whose
# own start would be the title (its save folder holds a settings file): the
# state the movie starts from brings the intro back, at the same row. Debian's
# RetroArch 1.14 writes each input value of a movie twice (mended in later
# releases), so a movie with input drifts on playback there; this one has
# none, and what it tests is the state it carries.
retroarch_run movie-record --max-frames=150 --max-frames-ss --max-frames-ss-path="$work/movie-record.png" \
  --bsvrecord "$work/movie.bsv"
[ -s "$work/movie.bsv" ] || fail "no movie recorded"
for name in movie-play title; do
  mkdir -p "$work/$name.saves"
  cp "$work/intro.saves/morvathelquint.settings" "$work/$name.saves/"
done
retroarch_run title --max-frames=150 --max-frames-ss --max-frames-ss-path="$work/title.png"
retroarch_run movie-play --max-frames=150 --max-frames-ss --max-frames-ss-path="$work/movie-play.png" \
  --bsvplay "$work/movie.bsv"
"$png_same" "$work/movie-record.png" "$work/movie-play.png" 2>>"$work/movie-play.err" ||
  fail "the movie played back to another screen than it was recorded on"
same_as_headless movie-play 150 grey
if "$png_same" "$work/title.png" "$work/movie-play.png" 2>/dev/null; then
  fail "without the movie the session shows the same screen: the test proves nothing"
fi
# The keyboard, polled through input_state, reaches the core with run-ahead's
# second instance on (a keyboard callback went to the hidden copy alone): Enter
# pressed over and over leaves the intro, so frame 900 is not the title that a
# first start shows then without keys (the frames leave time for the focus).
retroarch_run title-alone --max-frames=900 --max-frames-ss --max-frames-ss-path="$work/title-alone.png"
extra_config=$'run_ahead_enabled = "true"\nrun_ahead_secondary_instance = "true"\nrun_ahead_frames = "2"' \
  retroarch_run keys --max-frames=900 --max-frames-ss --max-frames-ss-path="$work/keys.png" &
keys_run=$!
find_retroarch() { window=$(xdotool search --onlyvisible --class retroarch 2>/dev/null | head -n1) && [ -n "$window" ]; }
find_window=find_retroarch
poll find_retroarch || fail "keys: no RetroArch window"
game=$keys_run
focus_window keys "$window"
while kill -0 "$keys_run" 2>/dev/null; do keys_while_running key Return; sleep 0.15; done
wait "$keys_run" || fail "keys: retroarch failed"
[ -s "$work/keys.png" ] || fail "keys: no screenshot"
if "$png_same" "$work/title-alone.png" "$work/keys.png" 2>/dev/null; then
  fail "keys: Enter did not reach the core with run-ahead's second instance"
fi
echo "RetroArch showed the runner's frames, in the chosen palette, and from a movie's start state"
