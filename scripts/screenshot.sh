#!/usr/bin/env bash
# Builds the plug-in, the stand-in host and the screenshot helper, then pictures the host window
# with the panel showing the first molecule of examples/example.sdf, under a virtual X server:
#   build/screenshot.png       the default style and palette
#   build/screenshot-dark.png  the Fusion style with a dark palette
# Each picture is taken with a fresh, throw-away HOME, so no settings or index of yours are used
# or changed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target molvane-screenshot -j"$(nproc)"

# shoot <output.png> [--dark]
shoot() {
  local home
  home=$(mktemp -d)
  mkdir -m 700 "$home/runtime"
  local status=0
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
      xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24" \
      build/tools/molvane-screenshot "${@:2}" "$1" examples/example.sdf || status=$?
  rm -rf "$home"
  return "$status"
}

shoot build/screenshot.png
shoot build/screenshot-dark.png --dark
echo "Wrote build/screenshot.png and build/screenshot-dark.png"
