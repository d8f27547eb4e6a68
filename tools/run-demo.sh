#!/usr/bin/env bash
# Shows the tool at once: installs what is missing (Debian 12), builds the tool, and starts its
# window on the built-in simulated demo bay, a few simulated drives that need no real disk.
# Usage: tools/run-demo.sh [-brand]     (from anywhere; builds in build-demo/ beside the sources)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/tools/packages.sh"
kv_install_packages "${KV_RUN_PACKAGES[@]}"

BUILD="$ROOT/build-demo"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display to show the window on: start tools/run-demo.sh from a desktop session." >&2
  exit 1
fi
export KV_SIMULATED_DRIVES=demo
exec "$BUILD/app/KorvalithFlash" "$@"
