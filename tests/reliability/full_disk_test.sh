#!/bin/sh
# The replay's settings restore, and the save at the end of a run, on a file
# system that is full: each reports the failure, and the settings file (and
# the link to it) is what it was. The file system is a small tmpfs mounted in
# a mount namespace of the test's own, so it needs root and unshare.
#   full_disk_test.sh RUNNER WORK
set -eu
RUNNER=$1 WORK=$2
if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null; then
  echo "skipped: mounting a small tmpfs needs root and unshare"
  exit 77
fi
rm -rf "$WORK"
mkdir -p "$WORK/disk"
if ! unshare -m true 2>/dev/null; then
  echo "skipped: no mount namespace here"
  exit 77
fi
exec unshare -m sh -eu -c '
RUNNER=$1 WORK=$2 disk=$2/disk
fail() { echo "FAIL: $*"; exit 1; }
mount -t tmpfs -o size=256k tmpfs "$disk" 2>/dev/null || { echo "skipped: cannot mount a tmpfs here"; exit 77; }
cd "$disk"
"$RUNNER" --settings settings --ticks 6 --key "1 press select" --key "2 press down" --key "3 press select" \
  --key "4 press select" >/dev/null 2>&1 || fail "the first run did not save"
ln -s settings link
cp settings "$WORK/before"
# A replay from the defaults: its restore must write a file unlike this one.
printf "morvathelquint-replay 1\nseed 1\nsettings 00000000000000000000000008020000\nticks 3\n" >"$WORK/run.replay"
# Fill the disk to the last block.
dd if=/dev/zero of=filler bs=4k >/dev/null 2>&1 || true
for settings in settings link; do
  status=0
  "$RUNNER" --replay "$WORK/run.replay" --settings "$settings" 2>"$WORK/err" || status=$?
  [ "$status" = 1 ] || fail "--replay onto a full disk through $settings: status $status"
  grep -q "No space left on device" "$WORK/err" || fail "the message does not say the disk is full: $(cat "$WORK/err")"
  cmp -s settings "$WORK/before" || fail "the restore through $settings changed the settings file"
  [ -L link ] || fail "the link was replaced"
  status=0
  "$RUNNER" --settings "$settings" --ticks 6 --key "1 press select" --key "2 press down" --key "3 press select" \
    --key "4 press select" 2>"$WORK/err" || status=$?
  [ "$status" = 1 ] && grep -q "settings not saved" "$WORK/err" || fail "a save onto a full disk: status $status, $(cat "$WORK/err")"
  cmp -s settings "$WORK/before" || fail "a failed save through $settings changed the settings file"
done
# The settings lock stays (an empty file: an inode, no blocks).
[ "$(ls)" = "$(printf "filler\nlink\nsettings\nsettings.lock")" ] || fail "files left behind: $(ls)"
rm filler
"$RUNNER" --replay "$WORK/run.replay" --settings link >/dev/null 2>&1 || fail "the replay failed with room on the disk"
[ -L link ] || fail "the link was replaced"
echo PASS
' sh "$RUNNER" "$WORK"
