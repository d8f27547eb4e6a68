#!/usr/bin/env bash
# Installs what is missing (Debian 12), configures, builds and runs every test.
# Usage: tools/test-all.sh            (from anywhere; builds in build-test/ beside the sources)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/tools/packages.sh"
kv_install_packages "${KV_TEST_PACKAGES[@]}"

JOBS="${KV_JOBS:-$(nproc)}"  # KV_JOBS=n: fewer jobs on a shared machine
BUILD="$ROOT/build-test"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON
cmake --build "$BUILD" -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 600

# Every test once more under AddressSanitizer and UndefinedBehaviorSanitizer, the window's
# included. Warnings are enforced by the build above; the instrumented build makes GCC report
# false ones. The one leak suppressed is fontconfig's own (tools/lsan-suppressions.txt); the
# programs that the tests start inherit the settings.
ASAN_BUILD="$ROOT/build-test-asan"
cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=OFF -DKV_BUILD_APP=ON \
  -DKV_SANITIZE=address,undefined
cmake --build "$ASAN_BUILD" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$ROOT/tools/lsan-suppressions.txt" \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$ASAN_BUILD" -j "$JOBS" --output-on-failure --timeout 600

# Every test once more under ThreadSanitizer, the window's included (clang 16; with the help of
# app/tests/tsan_options.cpp its runtime copes with the child processes that the window's tests
# start). Warnings are enforced by the first build.
TSAN_BUILD="$ROOT/build-test-tsan"
cmake -S "$ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=OFF \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DKV_SANITIZE=thread
cmake --build "$TSAN_BUILD" -j "$JOBS"
ctest --test-dir "$TSAN_BUILD" -j "$JOBS" --output-on-failure --timeout 600

# Windows: Qt for MinGW-w64, static (built once from Debian's source of the host Qt, then taken
# from its cache), then the drive library, the program and all their tests cross-built and run
# under Wine; last, the one file a user takes, copied out of the build tree, run under Xvfb and
# Wine as a user runs it: the demo bay, and a branded copy that starts alone in its own folder.
QT_MINGW="$("$ROOT/tools/qt-mingw.sh")"
QT_TOOLCHAIN="$QT_MINGW/lib/cmake/Qt6/qt.toolchain.cmake"
WIN_BUILD="$ROOT/build-test-win"
# A build folder configured with another toolchain (or another Qt) is configured afresh.
if ! grep -qsxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$QT_TOOLCHAIN" "$WIN_BUILD/CMakeCache.txt"; then
  rm -f "$WIN_BUILD/CMakeCache.txt"
fi
export WINEPREFIX="$WIN_BUILD/wine" WINEDEBUG=-all
# Wine names the files of Windows programs in the locale's character set: under the C locale (a
# machine with no LANG) it cannot make a file named "Marké Ψ" at all. C.UTF-8 holds every name that a
# Windows file system holds, and leaves Wine's ANSI code page at 1252, which has no Ψ.
export LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
# A test program that Wine ends before it has run is started once more (tools/wine-run.sh); each
# such start is noted here and listed at the end.
export KV_WINE_RESTART_LOG="$WIN_BUILD/wine-restarts.log"
rm -f "$KV_WINE_RESTART_LOG"
# One persistent Wine server for the whole run, so that each test program starts fast.
wineserver -p </dev/null >/dev/null 2>&1 || true  # fails when one is running already
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1  # sets the prefix up on the first run
# Wine starts its own services with the first program and stops them when no program is left;
# test programs started side by side while they start can hang, and a test program that starts
# them lends them its output. One idle program, kept for the whole run and started with no
# output, holds them instead.
exec 9> >(exec wine cmd >/dev/null 2>&1)
# A Release build, the one users take and the one tested here, with debug data that the deploy
# step moves out of the program into KorvalithFlash.exe.debug beside the folder. Optimised at
# -O2, as the Linux builds are (GCC 12 at -O3 warns falsely inside the standard string code).
cmake -S "$ROOT" -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$QT_TOOLCHAIN" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG -g" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG -g" \
  -DKV_WERROR=ON
cmake --build "$WIN_BUILD" -j "$JOBS"
# Returns once the services run, held by the idle program, so that no test program starts them.
wine cmd /c exit </dev/null >/dev/null 2>&1
ctest --test-dir "$WIN_BUILD" -j "$JOBS" --output-on-failure --timeout 600
if [[ -s "$KV_WINE_RESTART_LOG" ]]; then
  echo "Started once more, after Wine had ended them before they ran:"
  cat "$KV_WINE_RESTART_LOG"
fi
