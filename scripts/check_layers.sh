#!/usr/bin/env bash
# Checks the layering of the libraries; fails when
#  1. a domain folder (standard C++ only) includes a Qt header;
#  2. a quoted include lacks the folder prefix ("Smooth.h" instead of "chromatogram/Smooth.h")
#     or climbs with "..": a quoted include is first looked for beside the including file, so
#     such an include reaches a neighbour header that the target's include path does not offer;
#  3. the link graph breaks a layer rule: a domain library reaching Qt or a non-domain library,
#     a link to a layer that is not below, a link its elx_add_library does not declare, or a
#     source folder on an include path. The configuration checks this (elx_check_layers in
#     cmake/ElxLayers.cmake); this script configures a scratch build to run it.
# Works with or without Qt installed. Domain folders that do not exist yet are skipped.
set -uo pipefail
cd "$(dirname "$0")/.."

DOMAIN_DIRS=(core records chromatogram net auto)
# Folders inside the domain ones that hold the subsystem's Qt edge (painting, printing, windows);
# the configure check still keeps their libraries out of every domain library.
QT_EDGE_DIRS=(chromatogram/draw chromatogram/print chromatogram/ui auto/ui)
SOURCE_DIRS=(core records chromatogram net auto app browser platform tools tests bench)
BUILD_DIR=${LAYERS_BUILD_DIR:-build-layers}
status=0

existing() {
  local d
  for d in "$@"; do [ -d "$d" ] && echo "$d"; done
}
mapfile -t domain < <(existing "${DOMAIN_DIRS[@]}")
mapfile -t sources < <(existing "${SOURCE_DIRS[@]}")
files=(--include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inc')

echo "== Qt headers in the domain folders (${domain[*]})"
edge_excludes=()
for d in "${QT_EDGE_DIRS[@]}"; do edge_excludes+=(--exclude-dir="$(basename "$d")"); done
if grep -rnE "${files[@]}" "${edge_excludes[@]}" '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Qt|Q[A-Z]|q[a-z0-9_]+\.h[>"])' \
    "${domain[@]}"; then
  echo "FAIL: a domain library includes a Qt header"
  status=1
else
  echo "none"
fi

echo "== quoted includes without a folder prefix"
# The first part of the path must be a top-level folder of the project.
top=$(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f|')
top=${top%|}
bad=$(grep -rnE "${files[@]}" '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${sources[@]}" |
  grep -vE "#[[:space:]]*include[[:space:]]*\"($top)/" ;
  grep -rnE "${files[@]}" '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*\.\.' "${sources[@]}")
if [ -n "$bad" ]; then
  echo "$bad"
  echo "FAIL: write quoted includes from the project root (\"chromatogram/Smooth.h\"), without .."
  status=1
else
  echo "none"
fi

echo "== link graph (configuring $BUILD_DIR)"
log=$(mktemp)
if cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1; then
  cat "$BUILD_DIR/layers.txt"
  echo "no rule broken"
else
  grep -A30 -E 'Layer rules broken|CMake Error' "$log" | head -60
  echo "FAIL: the configuration stopped (above)"
  status=1
fi
rm -f "$log"

[ $status -eq 0 ] && echo "layers: OK" || echo "layers: FAILED"
exit $status
