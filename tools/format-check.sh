#!/usr/bin/env bash
# Checks the C++ lines that HEAD's commit changed (against its first parent) and
# those changed since in the working tree against .clang-format, with
# clang-format-14: prints what it would change and fails if anything. Lines no
# commit touched keep their form, so a change never reformats a whole file.
# Without a parent commit (the first one, a shallow clone) there is nothing to
# compare against: the check says so and passes.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --verify --quiet HEAD~1 >/dev/null; then
  echo "== format: skipped, HEAD has no parent commit in this clone"
  exit 0
fi
changes=$(git clang-format-14 --binary clang-format-14 --diff --extensions cpp,h,in HEAD~1 -- \
  src device ports board tests tools bench)
if [[ "$changes" == diff* ]]; then
  printf '%s\n' "$changes"
  echo "== format: the lines above are not as .clang-format has them (git clang-format-14 HEAD~1 mends them)"
  exit 1
fi
echo "== format: the changed lines keep .clang-format"
