#!/usr/bin/env bash
# Installs what the build needs (only when missing), builds everything and runs the tests.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
elx_install_deps

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j2
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2
