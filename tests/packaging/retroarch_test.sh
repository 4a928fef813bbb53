#!/usr/bin/env bash
# The packaged core in RetroArch: the core and its info file, unpacked from the package,
# go through the core's own RetroArch test.
#   retroarch_test.sh BUILD_DIR VERSION MULTIARCH RETROARCH_TEST ARGS...
# ARGS are the RetroArch test's arguments after its core and info folder.
set -euo pipefail
build=$1 version=$2 multiarch=$3 retroarch_test=$4
shift 4
source "$(dirname "$0")/common.sh"
deb=$(package_file "$build" "$version")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$retroarch_test" "$root/usr/lib/$multiarch/libretro/morvathelquint_libretro.so" "$root/usr/share/libretro/info" "$@"
