#!/usr/bin/env bash
# Builds the program and runs it. Until the desktop program exists this runs the record-file
# tool elx on a small example document: text form -> binary file -> text form again.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
elx_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target elx
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "== elx convert examples/view.ASC -> view.VXV"
build/tools/elx/elx convert examples/view.ASC "$out/view.VXV"
echo "== $(stat -c %s "$out/view.VXV") bytes; elx dump view.VXV:"
build/tools/elx/elx dump "$out/view.VXV"
