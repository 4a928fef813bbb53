#!/usr/bin/env bash
# Builds the web page (page, script, wasm, manifest, worker, icons) with
# Debian's emscripten and prints the folder it is in. With a folder argument,
# also copies its files there, ready for any static file server.
set -euo pipefail
target=${1:+$(realpath -m "$1")}
cd "$(dirname "$0")/../.."
source tools/packages.sh
ensure_packages "${MORVATHELQUINT_BUILD_PACKAGES[@]}" emscripten esbuild
cmake --preset release >/dev/null
cmake --build --preset release --target web >&2
site=$PWD/build/release/ports/web/wasm/ports/web/site
if [ -n "$target" ]; then
  mkdir -p "$target"
  cp "$site"/* "$target/"
  site=$target
fi
echo "$site"
