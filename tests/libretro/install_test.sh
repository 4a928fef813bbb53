#!/usr/bin/env bash
# cmake --install puts the core and its info file where Debian's RetroArch looks
# for them (its /etc/retroarch.cfg, with the prefix in place of /usr).
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
cores=lib/$(gcc -print-multiarch)/libretro infos=share/libretro/info
if [ -f /etc/retroarch.cfg ]; then
  setting() { sed -n "s|^$1 = \"/usr/\\(.*[^/]\\)/*\"\$|\\1|p" /etc/retroarch.cfg; }
  cores=$(setting libretro_directory) infos=$(setting libretro_info_path)
fi
core=$prefix/$cores/morvathelquint_libretro.so info=$prefix/$infos/morvathelquint_libretro.info
[ -s "$core" ] || { echo "not installed: $core" >&2; ls -R "$prefix" >&2; exit 1; }
[ -s "$info" ] || { echo "not installed: $info" >&2; ls -R "$prefix" >&2; exit 1; }
# Nothing but the libretro API leaves the core.
exported=$(nm -D --defined-only "$core" | awk '{print $3}' | grep -v '^retro_' || true)
[ -z "$exported" ] || { echo "the core exports more than the API: $exported" >&2; exit 1; }
for line in 'display_name = "Morvathelquint"' 'supported_extensions = ""' 'supports_no_game = "true"' \
  'savestate = "true"' "display_version = \"$2\"" 'license = "MIT"' 'systemname = "Morvathelquint"' \
  'manufacturer = "N/A"' 'single_purpose = "true"'; do
  grep -qxF "$line" "$info" || { echo "the info file lacks: $line" >&2; exit 1; }
done
grep -q '^authors = "..*"$' "$info" || { echo "the info file names no authors" >&2; exit 1; }
