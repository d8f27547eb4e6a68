#!/usr/bin/env bash
# The Windows program as a user runs it: unpacked from its zip and started from there under
# Wine, on a virtual X display. Started on a bay file that is missing, it shows the reason in a
# message box and ends with 2 once the box is closed. Then on the built-in demo bay: the first
# scan lists the drives; the first drive is ticked and updated from the demo package through
# the real file dialog and warning box; its row shows the success picture; after a rescan that
# drive reports the package's revision and the others their old ones; Exit ends the program
# with 0. Screenshots go to the output folder.
#
# Usage: windows_demo_run.sh <KorvalithFlash-win64.zip> <DemoFirmware.FFP> <output folder>
set -euo pipefail
if [[ -z "${KV_ON_VIRTUAL_DISPLAY:-}" ]]; then
  export KV_ON_VIRTUAL_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
ZIP="$(realpath "$1")"
FIRMWARE="$2"
OUT="$3"
PICTURES="$(cd "$(dirname "${BASH_SOURCE[0]}")/../pics" && pwd)"
mkdir -p "$OUT"
rm -rf "$OUT"/*.png "$OUT"/program.* "$OUT"/refusal.* "$OUT/unpacked"
mkdir "$OUT/unpacked"
(cd "$OUT/unpacked" && cmake -E tar xf "$ZIP")
DEPLOY="$OUT/unpacked/KorvalithFlash"

# A prefix of its own, kept between runs. Wine's services are started here without output and
# ended with the run: a program that started them would lend them its output, which CTest
# waits on.
export WINEPREFIX="$OUT/wine" WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
exec 9> >(exec wine cmd >/dev/null 2>&1)
# The window's fonts, missing from Wine: the table's "Courier New", and the dialog font
# ("MS Shell Dlg 2", which Windows draws in Tahoma).
cat >"$OUT/fonts.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Courier New"="Liberation Mono"
"Tahoma"="DejaVu Sans"
"MS Shell Dlg 2"="DejaVu Sans"
EOF
wine regedit /S "$(winepath -w "$OUT/fonts.reg")" </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

fail() {
  echo "FAILED: $*" >&2
  import -window root "$OUT/failure.png" 2>/dev/null || true
  echo "--- program output (end) ---" >&2
  tail -n 30 "$OUT/program.log" "$OUT/refusal.log" >&2 || true
  exit 1
}

# Points of the 960x540 window (its form is fixed): the first row's tick box and status picture,
# and the buttons.
TICK_FIRST=(24 122)
STATUS_FIRST="24x24+47+110"
UPDATE_BUTTON=(84 518)
RESCAN_BUTTON=(236 518)
EXIT_BUTTON=(913 518)

for picture in idle success; do
  convert "$PICTURES/status_$picture.png" -background white -flatten "$OUT/expected_$picture.png"
done

click() {
  xdotool windowfocus --sync "$WINDOW"
  xdotool mousemove --window "$WINDOW" "$1" "$2" click 1
}
shot() { import -window "$WINDOW" "$OUT/$1.png"; }
# True when the first row's status picture is the given one, as drawn on an enabled row.
first_status_is() {
  import -window "$WINDOW" -crop "$STATUS_FIRST" +repage "$OUT/status.png" 2>/dev/null &&
    compare -metric AE -fuzz 5% "$OUT/status.png" "$OUT/expected_$1.png" null: 2>/dev/null
}
# wait_for <seconds> <what> <command...>
wait_for() {
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "no $what within $seconds s"
    sleep 1
  done
}
# Sets FOUND to a visible window with this title that is at least this wide (a dialog comes
# with small helper windows of the same title).
found_window() {
  local name="$1" min_width="$2" id WINDOW X Y WIDTH HEIGHT SCREEN
  for id in $(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null); do
    if eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" && ((${WIDTH:-0} >= min_width)); then
      FOUND="$id"
      return 0
    fi
  done
  return 1
}
revisions() { sed -n 's/^ *FW Revision = //p' "$OUT/program.log" | tr -d '\r'; }

# The reason a start is refused shows in a box (a program with a window has no console). The
# program's exit code is kept whatever it is (no errexit in the subshell).
(set +e; cd "$DEPLOY" && KV_SIMULATED_DRIVES=missing-bay.json wine KorvalithFlash.exe </dev/null \
  >"$OUT/refusal.log" 2>&1; echo $? >"$OUT/refusal.exit") &
wait_for 60 "error box" found_window Error 200
import -window root "$OUT/0-refused.png"
xdotool windowfocus --sync "$FOUND"
xdotool key Return
wait_for 30 "end of the program after the error box" test -s "$OUT/refusal.exit"
[[ "$(cat "$OUT/refusal.exit")" == 2 ]] || fail "the refused start ended with $(cat "$OUT/refusal.exit")"
tr -d '\r' <"$OUT/refusal.log" | grep -qxF 'KV_SIMULATED_DRIVES: bay description: cannot read missing-bay.json (the value is "demo", the built-in demo bay, or a bay description file)' ||
  fail "no reason on standard error after the refused start"

(set +e; cd "$DEPLOY" && KV_SIMULATED_DRIVES=demo KV_DEBUG_FLAGS=0x80 wine KorvalithFlash.exe </dev/null \
  >"$OUT/program.log" 2>&1; echo $? >"$OUT/program.exit") &
wait_for 60 "program window" found_window KorvalithFlash 960
WINDOW="$FOUND"

wait_for 120 "drive list after the first scan" first_status_is idle
shot 1-scanned
mapfile -t BEFORE < <(revisions)
((${#BEFORE[@]} == 4)) || fail "the first scan listed ${#BEFORE[@]} drives, not the demo bay's 4"

click "${TICK_FIRST[@]}"
click "${UPDATE_BUTTON[@]}"
wait_for 30 "file dialog" found_window "Select Firmware File" 300
sleep 1  # the dialog fills its folder view before it takes typing
xdotool windowfocus --sync "$FOUND"
xdotool type --delay 10 "$(winepath -w "$FIRMWARE")"
xdotool key Return
wait_for 30 "warning box" found_window Warning 300
import -window root "$OUT/2-warning.png"
xdotool windowfocus --sync "$FOUND"
xdotool key Return  # "Proceed", the box's default button

wait_for 180 "success picture on the updated drive's row" first_status_is success
shot 3-updated

click "${RESCAN_BUTTON[@]}"
wait_for 120 "drive list after the rescan" first_status_is idle
shot 4-rescanned
mapfile -t AFTER < <(revisions | tail -n +5)
EXPECTED=("${BEFORE[0]:0:4}0300" "${BEFORE[@]:1}")  # the package's revisions end in 0300
[[ "${AFTER[*]}" == "${EXPECTED[*]}" ]] || fail "revisions after the rescan: ${AFTER[*]}; expected ${EXPECTED[*]}"

click "${EXIT_BUTTON[@]}"
wait_for 60 "end of the program after Exit" test -s "$OUT/program.exit"
[[ "$(cat "$OUT/program.exit")" == 0 ]] || fail "the program ended with $(cat "$OUT/program.exit") after Exit"
echo "Updated ${BEFORE[0]} to ${AFTER[0]} under Wine; screenshots in $OUT"
