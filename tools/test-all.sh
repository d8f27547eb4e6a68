#!/usr/bin/env bash
# Installs what is missing (Debian 12), configures, builds and runs every test.
# Usage: tools/test-all.sh            (from anywhere; builds in build-test/ beside the sources)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/tools/packages.sh"
kv_install_packages "${KV_TEST_PACKAGES[@]}"

JOBS="$(nproc)"
BUILD="$ROOT/build-test"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON
cmake --build "$BUILD" -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 600
