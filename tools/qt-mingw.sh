#!/usr/bin/env bash
# Qt for the Windows build: qtbase of exactly the host Qt's version, built from Debian's own
# source package with our MinGW-w64 toolchain (Debian ships no Qt for MinGW).
#
# Prints the folder of the installed Qt (its only output on stdout). The install is cached
# outside the clone, in ${XDG_CACHE_HOME:-~/.cache}/korvalith/qt-mingw/<key>, where the key
# names the source package version, the MinGW compiler version and a hash of this script and
# of the toolchain file; a later run with the same key only prints the folder.
#
# Usage: tools/qt-mingw.sh            (KV_JOBS=n sets the build jobs, default: all cores)
#
# Only what the window needs is built, as static libraries, so that a program linked with them
# is one file that starts wherever it is copied (branding writes such copies), on a machine that
# has no Qt: Core, Gui, Widgets and Test, the windows, offscreen and minimal platform plugins,
# the Windows style, the GIF, ICO and JPEG image formats (PNG is in Gui), with bundled zlib,
# libpng, libjpeg, PCRE2, FreeType and HarfBuzz. A program chooses the plugins it links in; the
# MinGW runtime comes in statically through our toolchain file, as it does for our programs.
#
# Qt is under the LGPL: anyone can rebuild the program with a changed Qt by changing this
# script (or the source it unpacks) and running tools/test-all.sh.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SELF="$ROOT/tools/qt-mingw.sh"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
source "$ROOT/tools/packages.sh"
kv_install_packages "${KV_BUILD_PACKAGES[@]}" "${KV_WINDOWS_PACKAGES[@]}" "${KV_QT_SOURCE_PACKAGES[@]}" >&2

log() { echo "qt-mingw: $*" >&2; }

SRC_PACKAGE="$(dpkg-query -W -f='${source:Package}' qt6-base-dev)"
SRC_VERSION="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
QT_VERSION="$(dpkg-query -W -f='${source:Upstream-Version}' qt6-base-dev)"
QT_VERSION="${QT_VERSION%%+*}"
MINGW_VERSION="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
SCRIPT_HASH="$(cat "$SELF" "$TOOLCHAIN" | sha256sum | cut -c1-12)"
KEY="${SRC_PACKAGE}_${SRC_VERSION}_mingw-${MINGW_VERSION}_${SCRIPT_HASH}"
KEY="${KEY//[^A-Za-z0-9._-]/_}"

CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/korvalith/qt-mingw"
PREFIX="$CACHE/$KEY"
mkdir -p "$CACHE"

# One build at a time; a run that waited finds the finished install.
exec 8>"$CACHE/.lock"
flock 8

if [[ -f "$PREFIX/.complete" ]]; then
  echo "$PREFIX"
  exit 0
fi

JOBS="${KV_JOBS:-$(nproc)}"
WORK="$CACHE/$KEY.work"
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK"
LOG="$WORK/build.log"
log "building Qt $QT_VERSION for MinGW-w64 (cache key $KEY, $JOBS jobs, log in $LOG)"
START=$SECONDS

# --- The source, through a private deb-src list -------------------------------------------
# The entries of the machine's own apt sources that serve the host Qt, turned into deb-src
# entries, in a folder of ours; the system's apt configuration and lists stay untouched.
APT="$WORK/apt"
mkdir -p "$APT/sources.list.d" "$APT/lists/partial" "$APT/cache/archives/partial"
: >"$APT/sources.list"
mapfile -t QT_URIS < <(apt-cache madison qt6-base-dev | awk -F'|' '{ split($3, f, " "); sub("/$", "", f[1]); print f[1] }' | sort -u)
if ((${#QT_URIS[@]} == 0)); then
  log "no apt source serves qt6-base-dev"
  exit 1
fi
shopt -s nullglob
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f "$f" ]] || continue
  # One-line form: deb [options] uri suite components...
  awk -v uris="${QT_URIS[*]}" '
    BEGIN { n = split(uris, u, " "); for (i = 1; i <= n; i++) want[u[i]] = 1 }
    $1 == "deb" {
      f = 2
      if ($2 ~ /^\[/) while ($f !~ /\]$/) f++
      if ($2 ~ /^\[/) f++
      uri = $f; sub("/$", "", uri)
      if (uri in want) { $1 = "deb-src"; print }
    }' "$f" >>"$APT/sources.list.d/qt-source.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  # deb822 form: the enabled stanzas of type deb that name one of the URIs, as deb-src.
  awk -v RS= -v uris="${QT_URIS[*]}" '
    BEGIN { n = split(uris, u, " "); for (i = 1; i <= n; i++) want[u[i]] = 1 }
    {
      deb = 0; enabled = 1; keep = 0; out = ""
      m = split($0, lines, "\n")
      for (i = 1; i <= m; i++) {
        line = lines[i]; low = tolower(line)
        if (low ~ /^types:/) { deb = (line ~ /[ \t]deb([ \t]|$)/); line = "Types: deb-src" }
        else if (low ~ /^enabled:[ \t]*no/) enabled = 0
        else if (low ~ /^uris:/) {
          k = split(substr(line, 6), us, " ")
          for (j = 1; j <= k; j++) { x = us[j]; sub("/$", "", x); if (x in want) keep = 1 }
        }
        out = out line "\n"
      }
      if (deb && enabled && keep) printf "%s\n", out
    }' "$f" >>"$APT/sources.list.d/qt-source.sources"
done
shopt -u nullglob
if ! grep -qs . "$APT/sources.list.d/qt-source.list" "$APT/sources.list.d/qt-source.sources"; then
  log "none of the machine's apt sources serves ${QT_URIS[*]}"
  exit 1
fi
APT_OPTS=(-o "Dir::Etc::sourcelist=$APT/sources.list" -o "Dir::Etc::sourceparts=$APT/sources.list.d"
  -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
run_logged() {
  if ! "$@" >>"$LOG" 2>&1; then
    log "failed: $*"
    tail -n 40 "$LOG" >&2
    exit 1
  fi
}
run_logged apt-get "${APT_OPTS[@]}" update
(cd "$WORK" && run_logged apt-get "${APT_OPTS[@]}" source "$SRC_PACKAGE=$SRC_VERSION")
SRC="$(find "$WORK" -mindepth 1 -maxdepth 1 -type d -name "${SRC_PACKAGE}-*" | head -n 1)"
[[ -n "$SRC" && -f "$SRC/CMakeLists.txt" ]] || { log "no unpacked source in $WORK"; exit 1; }
log "source $SRC_PACKAGE $SRC_VERSION unpacked ($((SECONDS - START)) s)"

# --- Configure and build --------------------------------------------------------------------
HOST_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"
FEATURES_OFF=(
  # Modules the window does not use.
  sql network dbus opengl vulkan printsupport xml concurrent
  # Libraries from outside, and system copies of the bundled ones.
  icu zstd pkg_config system_zlib system_png system_pcre2 system_freetype system_harfbuzz
  system_jpeg system_doubleconversion system_libb2 system_textmarkdownreader
  # Debian's repacked source lacks the tablet library used on Windows.
  tabletevent
  # The Direct2D plugin is not needed; DirectWrite 3 needs it to link the windows plugin.
  direct2d directwrite3
)
CMAKE_FEATURES=()
for feature in "${FEATURES_OFF[@]}"; do CMAKE_FEATURES+=("-DFEATURE_$feature=OFF"); done
BUILD="$WORK/build"
run_logged cmake -S "$SRC" -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
  -DBUILD_SHARED_LIBS=OFF \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DINPUT_opengl=no \
  -DFEATURE_gif=ON -DFEATURE_ico=ON -DFEATURE_png=ON -DFEATURE_jpeg=ON -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON \
  -DFEATURE_widgets=ON -DFEATURE_testlib=ON \
  "${CMAKE_FEATURES[@]}"
log "configured ($((SECONDS - START)) s)"
run_logged cmake --build "$BUILD" -j "$JOBS"
log "built ($((SECONDS - START)) s)"
run_logged cmake --install "$BUILD"
touch "$PREFIX/.complete"
rm -rf "$WORK"
log "installed in $PREFIX ($(du -sh "$PREFIX" | cut -f1), $((SECONDS - START)) s)"
echo "$PREFIX"
