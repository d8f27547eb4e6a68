#!/usr/bin/env bash
# What a Windows user takes: the deploy folder holds one file, the program, stripped of debug data
# and symbols, with no test code in it (the branding tests' driver is linked only into a test
# build), importing no library but Windows' own (Qt and the MinGW runtime are linked in); its
# debug link names the debug file kept beside the folder, which holds the debug data.
#
# Usage: windows_package_test.sh <deploy folder> <debug file> <objdump>
set -euo pipefail
DEPLOY="$(realpath "$1")"
DEBUG_FILE="$(realpath "$2")"
OBJDUMP="$3"
PROGRAM="$DEPLOY/KorvalithFlash.exe"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

actual="$(cd "$DEPLOY" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)"
[[ "$actual" == "KorvalithFlash.exe" ]] || fail "the deploy folder holds"$'\n'"$actual"$'\n'"instead of KorvalithFlash.exe alone"
[[ -f "$PROGRAM" ]] || { echo "FAILED: no $PROGRAM" >&2; exit 1; }

if "$OBJDUMP" -h "$PROGRAM" | grep -q ' \.debug_'; then fail "the program carries debug data"; fi
if ! "$OBJDUMP" -t "$PROGRAM" | grep -qx 'no symbols'; then fail "the program carries symbols"; fi
if ! "$OBJDUMP" -h "$PROGRAM" | grep -q ' \.gnu_debuglink ' || ! grep -qaF "$(basename "$DEBUG_FILE")" "$PROGRAM"; then
  fail "the program has no debug link to $(basename "$DEBUG_FILE")"
fi
"$OBJDUMP" -h "$DEBUG_FILE" | grep -q ' \.debug_info ' || fail "$DEBUG_FILE holds no debug data"

if grep -qaF kvbrandingdriver "$PROGRAM"; then fail "the program holds the branding tests' driver"; fi

# Libraries that come with every Windows (10 and later, as Qt 6 needs) in its system folder, and
# the API sets that Windows resolves to them.
WINDOWS_OWN=(advapi32.dll authz.dll bcrypt.dll comdlg32.dll d3d11.dll d3d9.dll dwmapi.dll dxgi.dll gdi32.dll
  imm32.dll kernel32.dll msvcrt.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll setupapi.dll shcore.dll
  shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll ws2_32.dll wtsapi32.dll)
windows_own() {
  local own
  [[ "$1" == api-ms-win-core-* ]] && return 0
  for own in "${WINDOWS_OWN[@]}"; do [[ "$1" == "$own" ]] && return 0; done
  return 1
}
imports="$("$OBJDUMP" -p "$PROGRAM" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' | tr '[:upper:]' '[:lower:]' | LC_ALL=C sort -u)"
[[ -n "$imports" ]] || fail "no imports read from the program"
while IFS= read -r dll; do
  windows_own "$dll" || fail "the program imports $dll, which Windows does not carry"
done <<<"$imports"

((failures == 0)) || exit 1
echo "$PROGRAM: one file of $(stat -c %s "$PROGRAM") bytes, stripped, importing only Windows' own libraries:" $imports
