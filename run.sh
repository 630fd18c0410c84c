#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
BIN=build/bin
# Until the main program exists, the version reporter is what runs.
PROGRAM="$BIN/VylaVersion"
if [ -x "$BIN/VylaStudio" ]; then
  PROGRAM="$BIN/VylaStudio"
fi
if [ -x "$BIN/VylaStudio" ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$PROGRAM" "$@"
fi
exec "$PROGRAM" "$@"
