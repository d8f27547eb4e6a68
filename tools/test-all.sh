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

# The same tests once more under AddressSanitizer and UndefinedBehaviorSanitizer (no window).
# Warnings are enforced by the build above; the instrumented build makes GCC report false ones.
ASAN_BUILD="$ROOT/build-test-asan"
cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=OFF -DKV_BUILD_APP=OFF \
  -DKV_SANITIZE=address,undefined
cmake --build "$ASAN_BUILD" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$ASAN_BUILD" -j "$JOBS" --output-on-failure --timeout 600

# Every test once more under ThreadSanitizer, the window's included (clang 16; with the help of
# app/tests/tsan_options.cpp its runtime copes with the child processes that the window's tests
# start). Warnings are enforced by the first build.
TSAN_BUILD="$ROOT/build-test-tsan"
cmake -S "$ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=OFF \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DKV_SANITIZE=thread
cmake --build "$TSAN_BUILD" -j "$JOBS"
ctest --test-dir "$TSAN_BUILD" -j "$JOBS" --output-on-failure --timeout 600

# Windows: the drive library and its tests cross-built with MinGW-w64 and run under Wine
# (the window is not cross-built: there is no Qt for Windows here).
WIN_BUILD="$ROOT/build-test-win"
export WINEPREFIX="$WIN_BUILD/wine" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# One persistent Wine server for the whole run, so that each test program starts fast.
wineserver -p </dev/null >/dev/null 2>&1 || true  # fails when one is running already
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1  # sets the prefix up on the first run
# Wine starts its own services with the first program and stops them when no program is left;
# test programs started side by side while they start can hang, and a test program that starts
# them lends them its output. One idle program, kept for the whole run and started with no
# output, holds them instead.
exec 9> >(exec wine cmd >/dev/null 2>&1)
cmake -S "$ROOT" -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON -DKV_BUILD_APP=OFF
cmake --build "$WIN_BUILD" -j "$JOBS"
ctest --test-dir "$WIN_BUILD" -j "$JOBS" --output-on-failure --timeout 600
