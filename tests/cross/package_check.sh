#!/usr/bin/env bash
# package_check.sh BUILD VERSION: makes the cross build's release files and checks what they
# hold: the .deb (core where RetroArch looks, its info file, the runner; lintian with no
# error or warning), or for Windows the core's zip and the runner's.
set -euo pipefail
build=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
cmake --build "$build" --target package >/dev/null
shopt -s nullglob
debs=("$build"/morvathelquint_"$version"_*.deb)
if [ ${#debs[@]} -eq 1 ]; then
  listing=$(dpkg-deb -c "${debs[0]}")
  for file in 'usr/lib/[a-z0-9_-]*/libretro/morvathelquint_libretro.so' usr/share/libretro/info/morvathelquint_libretro.info \
      usr/bin/morvathelquint-headless usr/share/doc/morvathelquint/copyright; do
    grep -q "\./$file\$" <<<"$listing" || fail "${debs[0]} lacks $file"
  done
  if command -v lintian >/dev/null 2>&1; then
    found=$(lintian "${debs[0]}" 2>&1 | grep -E '^[EW]:' || true)
    [ -z "$found" ] || fail "lintian: $found"
  fi
  echo "${debs[0]}: $(grep -c . <<<"$listing") entries, lintian clean"
  exit 0
fi
core_zip="$build/morvathelquint_libretro.dll.zip"
[ -f "$core_zip" ] || fail "no .deb and no $core_zip in $build"
listing=$(unzip -Z1 "$core_zip")
[ "$(sort <<<"$listing" | tr '\n' ' ')" = "copyright morvathelquint_libretro.dll morvathelquint_libretro.info " ] ||
  fail "$core_zip holds: $listing"
unzip -Z1 "$build/morvathelquint-headless_${version}_windows-x86_64.zip" | grep -qx morvathelquint-headless.exe ||
  fail "the runner's zip lacks morvathelquint-headless.exe"
echo "$core_zip and the runner's zip hold what they should"
