#!/usr/bin/env bash
# Configures (CMake + Ninja) into build/ and builds everything, or only the
# targets given as arguments (./run.sh builds the programs alone).
# VYLA_WERROR=ON (as CI sets it) makes warnings errors in every target, the
# tests and benchmarks included; a build folder follows it, configured again
# only when it holds another value (a configure stamps the simulator
# firmware's build time, which compiles the firmware anew).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
werror=()
if [ -n "${VYLA_WERROR:-}" ]; then
  werror=(-DVYLA_WERROR="$VYLA_WERROR")
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja ${CMAKE_ARGS:-} "${werror[@]}"
elif [ ${#werror[@]} -gt 0 ] && ! grep -sqxF "VYLA_WERROR:BOOL=$VYLA_WERROR" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" "${werror[@]}" >/dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target "$@"
else
  cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
fi
