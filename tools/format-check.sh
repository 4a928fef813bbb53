#!/usr/bin/env bash
# Checks the C++ lines that this branch changed, and those changed since in the
# working tree, against .clang-format with clang-format-14: prints what it would
# change and fails if anything. The branch's changes are those since its merge
# base with main (the branch main, else origin/main); on main itself, or with no
# main in the clone, those of HEAD's commit against its first parent. Lines no
# change touched keep their form, so a change never reformats a whole file.
# With nothing to compare against (a first commit, a shallow clone) the check
# says so and passes.
set -euo pipefail
cd "$(dirname "$0")/.."
base=""
for main in main origin/main; do
  if git rev-parse --verify --quiet "$main^{commit}" >/dev/null; then
    base=$(git merge-base HEAD "$main" || true)
    break
  fi
done
if [[ -z "$base" || "$base" == "$(git rev-parse HEAD)" ]]; then
  base=$(git rev-parse --verify --quiet "HEAD~1^{commit}" || true)
fi
if [[ -z "$base" ]]; then
  echo "== format: skipped, nothing to compare HEAD with in this clone"
  exit 0
fi
changes=$(git clang-format-14 --binary clang-format-14 --diff --extensions cpp,h,in "$base" -- \
  src device ports board tests tools bench)
if [[ "$changes" == diff* ]]; then
  printf '%s\n' "$changes"
  echo "== format: the lines above are not as .clang-format has them (git clang-format-14 $base mends them)"
  exit 1
fi
echo "== format: the changed lines keep .clang-format"
