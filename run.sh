#!/usr/bin/env bash
# Builds the desktop program and starts it. Without a display it starts the same program headless,
# renders the main window after start-up to a PNG and prints the file's path.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
elx_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target elutrix elx vxnetd
# The program's own files (Elutrix.INI, LOG/) go to a folder of the run, not the build tree.
export ELUTRIX_APPDIR=${ELUTRIX_APPDIR:-$PWD/build/run}
# A small example chromatogram, copied so that the program may change it.
mkdir -p "$ELUTRIX_APPDIR/DATA"
cp examples/Example.VXF "$ELUTRIX_APPDIR/DATA/Example.VXF"
example=$ELUTRIX_APPDIR/DATA/Example.VXF
if [ $# -eq 0 ]; then set -- "$example"; fi
# The simulated instrument: the driver daemon on the built-in instrument (a detector, a pump and
# an autosampler), or on the scenario file named by VXNET_SCENARIO. A daemon that already serves
# the socket is used as it is.
daemon_args=(--quiet)
if [ -n "${VXNET_SCENARIO:-}" ]; then daemon_args+=(--sim "$VXNET_SCENARIO"); fi
build/app/ui/vxnetd "${daemon_args[@]}" 2>"$ELUTRIX_APPDIR/vxnetd.err" &
daemon=$!
trap 'kill $daemon 2>/dev/null || true' EXIT
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  shot=$PWD/build/elutrix-screenshot.png
  QT_QPA_PLATFORM=offscreen build/app/ui/elutrix --screenshot "$shot" "$@"
  echo "No display: the main window after start-up is in $shot"
else
  build/app/ui/elutrix "$@"
fi
