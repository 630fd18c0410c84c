#!/usr/bin/env bash
# Configures (CMake + Ninja) into build/ and builds everything, or only the
# targets given as arguments (./run.sh builds the programs alone).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja ${CMAKE_ARGS:-}
fi
if [ $# -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target "$@"
else
  cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}"
fi
