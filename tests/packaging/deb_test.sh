#!/usr/bin/env bash
# The Debian package as a user gets it: what it holds, what lintian says of it, and
# both programs run from the unpacked files.
#   deb_test.sh BUILD_DIR VERSION MULTIARCH WITH_CORE(0|1)
set -euo pipefail
build=$1 version=$2 multiarch=$3 with_core=$4
here=$(dirname "$0")
source "$here/common.sh"
deb=$(package_file "$build" "$version")
fail() { echo "FAIL: $*" >&2; exit 1; }

# The fields dpkg reads, and dependencies found in the binaries, not written by hand.
[ "$(dpkg-deb -f "$deb" Package)" = morvathelquint ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Section)" = misc ] || fail "section"
dpkg-deb -f "$deb" Description | grep -q "morvathelquint-board" || fail "the description does not name the board"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsdl2-2.0-0 libpng16-16 libstdc++6; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# Every file that must be there, and nothing outside the folders the package owns.
id=org.morvathelquint.Morvathelquint
listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's#^\./#/#' | sort)
required=(/usr/games/morvathelquint /usr/bin/morvathelquint-headless /usr/bin/morvathelquint-board
  /usr/libexec/morvathelquint/morvathelquint-verify-run
  /usr/share/man/man6/morvathelquint-board.6.gz /usr/lib/systemd/system/morvathelquint-board.service
  /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml
  /usr/share/icons/hicolor/{32x32,64x64,128x128,256x256}/apps/$id.png
  /usr/share/man/man6/morvathelquint.6.gz /usr/share/man/man6/morvathelquint-headless.6.gz
  /usr/share/doc/morvathelquint/{copyright,changelog.gz,README.md.gz})
if [ "$with_core" = 1 ]; then
  required+=(/usr/lib/$multiarch/libretro/morvathelquint_libretro.so /usr/share/libretro/info/morvathelquint_libretro.info)
fi
for file in "${required[@]}"; do
  grep -qx "$file" <<<"$listing" || fail "the package lacks $file"
done
allowed="^/usr/(games|bin|libexec/morvathelquint|lib/$multiarch/libretro|lib/systemd/system|share/(applications|metainfo|icons/hicolor/[0-9]+x[0-9]+/apps|man/man6|doc/morvathelquint|libretro/info|morvathelquint/site))/[^/]+$"
strays=$(grep -Ev "$allowed" <<<"$listing" || true)
[ -z "$strays" ] || fail "files outside the package's folders: $strays"

# lintian: no error and no warning. Its notes (I:) are listed, with why, in NOTES.md.
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "lintian: ${lintian_out:-clean}"
if grep -Eq '^[EW]:' <<<"$lintian_out"; then fail "lintian reports errors or warnings: $(grep -E '^[EW]:' <<<"$lintian_out")"; fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# One version everywhere: the programs, the man pages, the metainfo release, the changelog.
[ "$("$root/usr/games/morvathelquint" --version)" = "morvathelquint $version" ] || fail "desktop --version"
[ "$("$root/usr/bin/morvathelquint-headless" --version)" = "morvathelquint-headless $version" ] || fail "headless --version"
"$root/usr/bin/morvathelquint-board" --version | grep -q "^morvathelquint-board $version (build $version-" || fail "board --version"
for page in morvathelquint morvathelquint-headless; do
  zcat "$root/usr/share/man/man6/$page.6.gz" | grep -q "^\.TH .*\"$page $version\"" || fail "man page $page: version"
  zcat "$root/usr/share/man/man6/$page.6.gz" | grep -qF -- '\-\-settings' || fail "man page $page: options"
done
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" || fail "metainfo release"
zcat "$root/usr/share/doc/morvathelquint/changelog.gz" | head -1 | grep -qF "morvathelquint ($version)" || fail "changelog"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$root/usr/share/doc/morvathelquint/copyright" || fail "copyright is not machine-readable"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$root/usr/share/applications/$id.desktop"; fi
if [ "$with_core" = 1 ]; then
  core=$root/usr/lib/$multiarch/libretro/morvathelquint_libretro.so
  for symbol in retro_api_version retro_init retro_run retro_serialize; do
    nm -D --defined-only "$core" | grep -qw "$symbol" || fail "the core does not export $symbol"
  done
  grep -q "display_version = \"$version\"" "$root/usr/share/libretro/info/morvathelquint_libretro.info" \
    || fail "core info: display_version is not $version"
fi

# A short game from the unpacked runner: the same frame as the build's runner, and a PNG.
expected=$(run_game "$build/ports/headless/morvathelquint-headless" "$root/expected")
actual=$(run_game "$root/usr/bin/morvathelquint-headless" "$root/game")
[ "$actual" = "$expected" ] || fail "the packaged runner's game ends on $actual, the build's on $expected"
[ "$(head -c 8 "$root/game/last.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG written"
# The unpacked board serves the page installed beside it when not told where one is.
if [ -f "$root/usr/share/morvathelquint/site/index.html" ]; then
  out=$root/board.out
  : >"$out"
  "$root/usr/bin/morvathelquint-board" --listen 127.0.0.1:0 --database "$root/board.sqlite" >"$out" 2>/dev/null &
  board=$!
  while ! grep -q '^listening on ' "$out"; do kill -0 "$board" || fail "the board did not start"; sleep 0.05; done
  page=$(curl -sf "$(sed -n 's/^listening on //p' "$out")play/") || { kill "$board"; fail "the board serves no /play/"; }
  kill "$board"; wait "$board" || true
  cmp -s <(printf '%s' "$page") <(printf '%s' "$(cat "$root/usr/share/morvathelquint/site/index.html")") \
    || fail "/play/ is not the installed page"
fi

echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes, $(wc -l <<<"$listing") files"
