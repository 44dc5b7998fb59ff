#!/usr/bin/env bash
# Builds elx and runs the side-by-side comparison with the scipy pipeline.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ELX_PACKAGES+=(python3-scipy python3-numpy)
elx_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target elx
/usr/bin/python3 bench/compare_scipy.py build/tools/elx/elx "$@"
