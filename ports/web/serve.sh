#!/usr/bin/env bash
# Builds the web page and serves it on http://127.0.0.1:PORT/ (default 8000).
set -euo pipefail
port=${1:-8000}
site=$("$(dirname "$0")/build.sh")
echo "Serving $site on http://127.0.0.1:$port/ (Ctrl+C stops)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
