#!/usr/bin/env bash
# The zip a user takes: one top folder with the program, the Qt libraries and the plugins it
# loads (JPEG pictures too), the same files as the deploy folder, none of them carrying debug
# data or symbols; the program's debug link names the debug file kept beside the folder, which
# holds the debug data.
#
# Usage: windows_package_test.sh <zip> <deploy folder> <debug file> <objdump>
set -euo pipefail
ZIP="$(realpath "$1")"
DEPLOY="$(realpath "$2")"
DEBUG_FILE="$(realpath "$3")"
OBJDUMP="$4"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

(cd "$WORK" && cmake -E tar xf "$ZIP")
expected="KorvalithFlash/KorvalithFlash.exe
KorvalithFlash/Qt6Core.dll
KorvalithFlash/Qt6Gui.dll
KorvalithFlash/Qt6Widgets.dll
KorvalithFlash/imageformats/qgif.dll
KorvalithFlash/imageformats/qico.dll
KorvalithFlash/imageformats/qjpeg.dll
KorvalithFlash/platforms/qwindows.dll
KorvalithFlash/styles/qwindowsvistastyle.dll"
actual="$(cd "$WORK" && find . -mindepth 1 -not -type d | sed 's|^\./||' | LC_ALL=C sort)"
[[ "$actual" == "$expected" ]] || fail "the zip holds"$'\n'"$actual"$'\n'"instead of"$'\n'"$expected"
diff -r "$WORK/KorvalithFlash" "$DEPLOY" >&2 || fail "the zip's folder differs from $DEPLOY"

while IFS= read -r file; do
  [[ -f "$WORK/$file" ]] || continue  # reported above
  sections="$("$OBJDUMP" -h "$WORK/$file")"
  if grep -q ' \.debug_' <<<"$sections"; then fail "$file carries debug data"; fi
  if ! "$OBJDUMP" -t "$WORK/$file" | grep -qx 'no symbols'; then fail "$file carries symbols"; fi
done <<<"$expected"

program="$WORK/KorvalithFlash/KorvalithFlash.exe"
if ! "$OBJDUMP" -h "$program" | grep -q ' \.gnu_debuglink ' || ! grep -qaF "$(basename "$DEBUG_FILE")" "$program"; then
  fail "the program has no debug link to $(basename "$DEBUG_FILE")"
fi
"$OBJDUMP" -h "$DEBUG_FILE" | grep -q ' \.debug_info ' || fail "$DEBUG_FILE holds no debug data"

((failures == 0)) || exit 1
echo "$ZIP: $(wc -l <<<"$expected") files, stripped, the same as $DEPLOY"
