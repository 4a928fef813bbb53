#!/usr/bin/env bash
# Re-records the golden screens, tests/data/screens.golden: the hash of every
# screen that the unit tests compare by name, as the build now draws it. Use
# it after an intended change of a picture, text or layout, and review the
# result with git diff (a test failure prints the screen it saw).
# Uses the release build in build/release, building what it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target morvathelquint_tests >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
MORVATHELQUINT_GOLDEN_RECORD=$work/hashes build/release/tests/morvathelquint_tests >"$work/log" ||
  { tail -n 30 "$work/log" >&2; exit 1; }
sort -u "$work/hashes" >"$work/sorted"
# A name recorded twice with two hashes means two tests disagree about one screen.
conflicts=$(awk '{ print $1 }' "$work/sorted" | uniq -d)
[ -z "$conflicts" ] || { echo "screens recorded with different hashes: $conflicts" >&2; exit 1; }
{
  echo "# Golden screens: NAME FNV-1a-64-HASH, written by tools/rerecord-golden.sh."
  cat "$work/sorted"
} >tests/data/screens.golden
echo "$(wc -l <"$work/sorted") golden screens"
git --no-pager diff --stat -- tests/data/screens.golden || true
