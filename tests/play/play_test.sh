#!/bin/sh
# Runs ./play with no display, from a copy of the repository's scripts whose
# release build is the runner given (cmake is stubbed out: the build is done),
# and checks that the settings file and the PNG land in the data folder it
# names, and nothing in the repository. Usage: play_test.sh REPOSITORY RUNNER
set -eu
repository=$1 runner=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/repo/tools" "$work/repo/build/release/ports/headless" "$work/bin" "$work/home"
cp "$repository/play" "$work/repo/"
cp "$repository/tools/packages.sh" "$work/repo/tools/"
ln -s "$runner" "$work/repo/build/release/ports/headless/morvathelquint-headless"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"
before=$(cd "$work/repo" && find . | sort)

fail() {
  echo "FAIL: $*"
  cat "$work/out"
  exit 1
}
# XDG_DATA_HOME set, then unset (the folder is under HOME), then relative
# (ignored, as the desktop program does).
for case in set unset relative; do
  case $case in
  set) data=$work/data; set -- XDG_DATA_HOME="$data" ;;
  unset) data=$work/home/.local/share; set -- ;;
  relative) data=$work/home/.local/share; set -- XDG_DATA_HOME=data ;;
  esac
  rm -rf "$work/data" "$work/home/.local"
  (cd "$work/repo" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$work/home" PATH="$work/bin:$PATH" "$@" \
    ./play >"$work/out" 2>&1) || fail "$case: ./play failed"
  folder=$data/morvathelquint
  [ -s "$folder/settings" ] || fail "$case: no settings file in $folder"
  [ -s "$folder/headless.png" ] || fail "$case: no PNG in $folder"
  grep -qF "$folder/settings" "$work/out" || fail "$case: ./play does not say where the settings are"
  grep -qF "$folder/headless.png" "$work/out" || fail "$case: ./play does not say where the PNG is"
  after=$(cd "$work/repo" && find . | sort)
  [ "$after" = "$before" ] || fail "$case: ./play left files in the repository: $(echo "$after" | grep -vxF "$before")"
done
echo "ok"
