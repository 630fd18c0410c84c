#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
cd "${BUILD_DIR:-build}"
# A test that fails is run once more, so that one unlucky moment on a loaded
# machine does not fail the whole run; a test that fails twice fails it.
ctest --output-on-failure --repeat until-pass:2 -j "${JOBS:-$(nproc)}" "$@"
