#!/usr/bin/env bash
# Debian's RetroArch on the core of a build tree. RetroArch knows a core's save
# states, name and options only from its info file, which it looks for in its
# own info folder, not beside a core given with -L; so this starts it with a
# config of its own that points both folders at the build's core, and keeps the
# player's RetroArch config as it was.
#
#   tools/retroarch.sh [--build DIR] [RETROARCH OPTIONS...]
#
# DIR: the build tree (default build/release of this checkout). The config is
# $XDG_CONFIG_HOME/morvathelquint/retroarch.cfg, made on the first start from
# the player's RetroArch config (or Debian's /etc/retroarch.cfg); RetroArch
# keeps its changes there. The states, saves (the hiscores) and screenshots go
# to $XDG_DATA_HOME/morvathelquint/retroarch/, so a new build keeps them.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
build=$checkout/build/release
if [ "${1:-}" = --build ]; then
  [ $# -ge 2 ] || { echo "retroarch.sh: --build needs a folder" >&2; exit 2; }
  build=$(cd "$2" && pwd)
  shift 2
fi
cores=$build/ports/libretro
core=$cores/morvathelquint_libretro.so
for need in "$core" "$cores/morvathelquint_libretro.info"; do
  [ -f "$need" ] || { echo "retroarch.sh: no $need (build it: cmake --build --preset release --target morvathelquint_libretro)" >&2; exit 2; }
done
command -v retroarch >/dev/null || { echo "retroarch.sh: no retroarch (apt-get install retroarch)" >&2; exit 2; }

config_home=${XDG_CONFIG_HOME:-$HOME/.config}
data=${XDG_DATA_HOME:-$HOME/.local/share}/morvathelquint/retroarch
config=$config_home/morvathelquint/retroarch.cfg
mkdir -p "$(dirname "$config")" "$data"/{states,saves,system,screenshots}
if [ ! -f "$config" ]; then
  if [ -f "$config_home/retroarch/retroarch.cfg" ]; then
    cp "$config_home/retroarch/retroarch.cfg" "$config"
  elif [ -f /etc/retroarch.cfg ]; then
    cp /etc/retroarch.cfg "$config"
  else
    : >"$config"
  fi
fi
# Where the core and its files are, whatever the config said: set at each start,
# since the build folder may have moved. (An appended config would do, but
# RetroArch 1.14 then fails to save its own changes to the config.)
folders=(
  "libretro_directory = \"$cores\""
  "libretro_info_path = \"$cores\""
  "savestate_directory = \"$data/states\""
  "savefile_directory = \"$data/saves\""
  "system_directory = \"$data/system\""
  "screenshot_directory = \"$data/screenshots\""
)
keys=$(printf '%s\n' "${folders[@]}" | sed 's/ = .*//' | paste -sd'|')
{ grep -Ev "^[[:space:]]*($keys)[[:space:]]*=" "$config" || true; printf '%s\n' "${folders[@]}"; } >"$config.new"
mv "$config.new" "$config"
exec retroarch --config "$config" -L "$core" "$@"
