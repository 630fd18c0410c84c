#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests), and starts
# the program as users do: through the loader, which shows the splash, hands
# a file to a running instance or starts the main program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh vyla_programs
LOADER="$PWD/build/bin/VylaLoader"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$LOADER" "$@"
fi
# Without a display the program runs invisibly on a virtual one until it is
# closed. The loader ends once the main program runs; the virtual display
# stays until the main program's group table is gone, which it removes when
# it ends.
exec xvfb-run -a bash -c '
  "$0" "$@"
  table="/dev/shm/vyla-$(id -u)-VylaStudio"
  while [ -e "$table" ]; do sleep 1; done
' "$LOADER" "$@"
