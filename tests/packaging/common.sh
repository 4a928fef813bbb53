# Shared by the package tests.

# The .deb that `--target package` made in BUILD_DIR for VERSION.
package_file() {
  local deb
  deb=$(ls "$1"/morvathelquint_"$2"_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { echo "no morvathelquint_$2_*.deb in $1 (the packages test makes it)" >&2; exit 1; }
  echo "$deb"
}

# The keys of a short game: leave the intro and the title, start, fire while steering right.
GameKeys="3 press select;6 press select;8 press select;10 press digit5;10 press digit6;40 release digit6"

# run_game RUNNER FOLDER: plays the short game with RUNNER in FOLDER (its settings file and
# last.png land there) and prints the last frame's hash.
run_game() {
  mkdir -p "$2"
  (cd "$2" && "$1" --ticks 120 --settings settings --key "$GameKeys" --png last.png --hash)
}
