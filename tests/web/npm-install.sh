#!/bin/sh
# Installs the test's npm packages from the lock file into the current folder,
# once per lock file; a package whose engines field refuses this node stops
# here rather than at its first use. Usage: npm-install.sh NPM
set -e
cmp -s package-lock.json node_modules/.installed-lock 2>/dev/null && exit 0
"$1" ci --no-audit --no-fund --engine-strict
cp package-lock.json node_modules/.installed-lock
