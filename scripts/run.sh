#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and the stand-in host, and starts the host with the
# plug-in loaded. Arguments are passed to the host (for example another libmolvane.so).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target molvane molvane-host
exec build/host/molvane-host "$@"
