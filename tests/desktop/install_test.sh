#!/usr/bin/env bash
# cmake --install puts the program, its desktop entry, icons and metainfo in the usual places.
#   install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
id=org.morvathelquint.Morvathelquint
for file in games/morvathelquint share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/{32x32,64x64,128x128,256x256}/apps/$id.png; do
  [ -s "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
[ -x "$prefix/games/morvathelquint" ] || { echo "the program is not executable" >&2; exit 1; }
"$prefix/games/morvathelquint" --version | grep -q '^morvathelquint [0-9]' || { echo "--version" >&2; exit 1; }
grep -q "^Exec=morvathelquint$" "$prefix/share/applications/$id.desktop"
grep -q "^Icon=$id$" "$prefix/share/applications/$id.desktop"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml"
if command -v appstreamcli >/dev/null; then appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null; fi
# Each icon is a PNG of its folder's size.
for size in 32 64 128 256; do
  header=$(od -An -tx1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | tr -d ' \n')
  [ "$header" = "$(printf '%08x%08x' "$size" "$size")" ] || { echo "icon $size is $header" >&2; exit 1; }
done
