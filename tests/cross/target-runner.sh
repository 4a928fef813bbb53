#!/bin/sh
# The cross build's headless runner under its emulator, called as the replay check calls the
# native one: RUN_TARGET is the build's run-target.sh, TARGET_PROGRAM the runner.
exec "$RUN_TARGET" "$TARGET_PROGRAM" "$@"
