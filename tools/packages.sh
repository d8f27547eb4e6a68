# Debian packages the project needs, and a helper that installs the missing ones.
# Sourced by the scripts in tools/.
KV_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libssl-dev zlib1g-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev)
# The Windows cross build of the drive library and its tests, run under Wine.
KV_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
# Qt for the Windows build, made from Debian's source package of the host Qt (tools/qt-mingw.sh).
KV_QT_SOURCE_PACKAGES=(dpkg-dev)
# The Windows program run as a user runs it, on a virtual display, with screenshots.
KV_WINDOW_RUN_PACKAGES=(xvfb xdotool imagemagick)
# The thread sanitizer's build (clang 16 and its sanitizer runtimes).
KV_TSAN_PACKAGES=(clang-16 libclang-rt-16-dev)
# Fonts of the window's texts ("Courier New" falls back to the metric-compatible Liberation Mono).
KV_FONT_PACKAGES=(fonts-dejavu-core fonts-liberation)
KV_TEST_PACKAGES=("${KV_BUILD_PACKAGES[@]}" "${KV_WINDOWS_PACKAGES[@]}" "${KV_QT_SOURCE_PACKAGES[@]}"
  "${KV_WINDOW_RUN_PACKAGES[@]}" "${KV_FONT_PACKAGES[@]}" "${KV_TSAN_PACKAGES[@]}")
KV_RUN_PACKAGES=("${KV_BUILD_PACKAGES[@]}" "${KV_FONT_PACKAGES[@]}")

kv_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
  fi
}
