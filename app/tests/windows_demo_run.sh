#!/usr/bin/env bash
# The Windows program as a user runs it: the one file a user takes, copied out of the build tree
# into a folder of its own and started from there under Wine, on a virtual X display, with a
# clean environment (no search path or plugin path lent to it).
# 1. Started on a bay file that is missing, it shows the reason in a message box and ends with 2
#    once the box is closed.
# 2. On the built-in demo bay: the first scan lists the drives; the first drive is ticked and
#    updated from the demo package through the real file dialog and warning box; its row shows
#    the success picture; after a rescan that drive reports the package's revision and the
#    others their old ones; Exit ends the program with 0.
# 3. Started with -brand: a JPEG is picked through "All Files", shown as the window's background
#    while the confirmation box is open, and the branded copy saved into a folder whose name has
#    non-ASCII letters, under a name typed without ".exe" whose ".exe" file is there already: the
#    tool asks before it replaces that file, and Yes replaces it; Exit ends the tool with 0. That
#    copy, alone in its folder and started from there, shows the picture as its background, and
#    Exit ends it with 0.
# Screenshots go to the output folder.
#
# Usage: windows_demo_run.sh <KorvalithFlash.exe> <DemoFirmware.FFP> <output folder>
set -euo pipefail
if [[ -z "${KV_ON_VIRTUAL_DISPLAY:-}" ]]; then
  export KV_ON_VIRTUAL_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
PROGRAM="$(realpath "$1")"
FIRMWARE="$(realpath "$2")"
mkdir -p "$3"
OUT="$(realpath "$3")"
PICTURES="$(cd "$(dirname "${BASH_SOURCE[0]}")/../pics" && pwd)"
rm -rf "$OUT"/*.png "$OUT"/*.log "$OUT"/*.exit "$OUT/picture.jpg"

# The user's folders, outside the build tree: the program as taken, and a folder for the branded
# copy that holds one file of the user's, under the name the copy will take.
USER_HOME="$(mktemp -d "${TMPDIR:-/tmp}/kv-user.XXXXXX")"
TOOL_DIR="$USER_HOME/Programme (x64)"
BRAND_DIR="$USER_HOME/Marké Ψ"
mkdir "$TOOL_DIR" "$BRAND_DIR"
echo "a file of the user's" >"$BRAND_DIR/BrandedFlash.exe"
cp "$PROGRAM" "$TOOL_DIR/KorvalithFlash.exe"

# A prefix of its own, kept between runs. Wine's services are started here without output and
# ended with the run: a program that started them would lend them its output, which CTest
# waits on.
export WINEPREFIX="$OUT/wine" WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$USER_HOME"' EXIT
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

# Starts a command in the background, in a folder, with a user's environment and nothing more
# (no Qt on PATH, no QT_PLUGIN_PATH): run_as_user <folder> <name> [VARIABLE=value...] <command...>.
# Its output goes to <name>.log in the output folder, its exit code to <name>.exit.
run_as_user() {
  local folder="$1" name="$2"
  shift 2
  (set +e; cd "$folder" && env -i HOME="$HOME" USER="${USER:-root}" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
    "$@" </dev/null >"$OUT/$name.log" 2>&1; echo $? >"$OUT/$name.exit") &
}

fail() {
  echo "FAILED: $*" >&2
  import -window root "$OUT/failure.png" 2>/dev/null || true
  echo "--- program output (end) ---" >&2
  tail -n 30 "$OUT"/*.log >&2 || true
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
# with small helper windows of the same title), other than the window whose id is given third.
found_window() {
  local name="$1" min_width="$2" other="${3:-}" id WINDOW X Y WIDTH HEIGHT SCREEN
  for id in $(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null); do
    [[ "$id" != "$other" ]] || continue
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
run_as_user "$TOOL_DIR" refusal KV_SIMULATED_DRIVES=missing-bay.json wine KorvalithFlash.exe
wait_for 60 "error box" found_window Error 200
import -window root "$OUT/0-refused.png"
xdotool windowfocus --sync "$FOUND"
xdotool key Return
wait_for 30 "end of the program after the error box" test -s "$OUT/refusal.exit"
[[ "$(cat "$OUT/refusal.exit")" == 2 ]] || fail "the refused start ended with $(cat "$OUT/refusal.exit")"
tr -d '\r' <"$OUT/refusal.log" | grep -qxF 'KV_SIMULATED_DRIVES: bay description: cannot read missing-bay.json (the value is "demo", the built-in demo bay, or a bay description file)' ||
  fail "no reason on standard error after the refused start"

run_as_user "$TOOL_DIR" program KV_SIMULATED_DRIVES=demo KV_DEBUG_FLAGS=0x80 wine KorvalithFlash.exe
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
echo "Updated ${BEFORE[0]} to ${AFTER[0]} under Wine"

# --- Branding -------------------------------------------------------------------------------
# A JPEG of four coloured fields, split where no check point lies near.
convert -size 960x540 xc:'#c81e28' -fill '#1e8c3c' -draw 'rectangle 640,0 959,199' \
  -fill '#283cb4' -draw 'rectangle 0,200 639,539' -fill '#dcb41e' -draw 'rectangle 640,200 959,539' \
  -quality 92 "$OUT/picture.jpg"
# Points of the window where no child widget covers the background, as x,y,colour.
BACKGROUND_POINTS=(900,40,1e8c3c 480,60,c81e28 2,5,c81e28 4,300,283cb4 955,250,dcb41e 500,412,283cb4 550,520,283cb4)
# Fails unless the screenshot shows the picture's colour (within a JPEG's error) at every point.
shows_picture() {
  local shot="$1" point x y colour shown d i a b
  for point in "${BACKGROUND_POINTS[@]}"; do
    IFS=, read -r x y colour <<<"$point"
    shown="$(convert "$shot" -format "%[hex:p{$x,$y}]" info:)"
    shown="${shown:0:6}"
    d=0
    for i in 0 2 4; do
      a=$((16#${colour:i:2})) b=$((16#${shown:i:2}))
      d=$((d + (a > b ? a - b : b - a)))
    done
    ((d <= 24)) || { echo "at ($x,$y): shown #$shown, expected #$colour" >&2; return 1; }
  done
}

run_as_user "$TOOL_DIR" brand wine KorvalithFlash.exe -brand
wait_for 60 "branding tool's window" found_window KorvalithFlash 960
WINDOW="$FOUND"
click "${UPDATE_BUTTON[@]}"
wait_for 30 "picture dialog" found_window "Select Background Image" 300
sleep 1
import -window root "$OUT/5-picture-dialog.png"
xdotool windowfocus --sync "$FOUND"
# The type list's second entry, "All Files (*.*)", then the picture's name.
xdotool key alt+t Down Return
sleep 1
import -window root "$OUT/6-all-files.png"
xdotool key alt+n
xdotool type --delay 10 "$(winepath -w "$OUT/picture.jpg")"
xdotool key Return
wait_for 30 "confirmation box" found_window "Confirm Background Image" 300
CONFIRM="$FOUND"
sleep 1
shot 7-preview
shows_picture "$OUT/7-preview.png" || fail "the window does not show the chosen picture during the confirmation"
xdotool windowfocus --sync "$CONFIRM"
xdotool key alt+y
wait_for 30 "save dialog" found_window "Save Branded Application As" 300
SAVE_DIALOG="$FOUND"
sleep 1
xdotool windowfocus --sync "$SAVE_DIALOG"
xdotool type --delay 10 "$(winepath -w "$BRAND_DIR/BrandedFlash")"
import -window root "$OUT/8-save-dialog.png"
xdotool key Return
# The dialog took the name without ".exe" and asked nothing; the tool asks about the file that
# the name with ".exe" would replace, in a box of the dialog's title.
wait_for 30 "question before BrandedFlash.exe is replaced" found_window "Save Branded Application As" 200 "$SAVE_DIALOG"
sleep 1
import -window root "$OUT/8-replace-question.png"
[[ "$(cat "$BRAND_DIR/BrandedFlash.exe")" == "a file of the user's" ]] || fail "BrandedFlash.exe was written before the answer"
xdotool windowfocus --sync "$FOUND"
xdotool key alt+y
wait_for 60 "success box" found_window Success 200
import -window root "$OUT/9-success.png"
xdotool windowfocus --sync "$FOUND"
xdotool key Return
click "${EXIT_BUTTON[@]}"
wait_for 60 "end of the branding tool after Exit" test -s "$OUT/brand.exit"
[[ "$(cat "$OUT/brand.exit")" == 0 ]] || fail "the branding tool ended with $(cat "$OUT/brand.exit") after Exit"
[[ "$(ls -A "$BRAND_DIR")" == BrandedFlash.exe ]] || fail "the copy's folder holds: $(ls -A "$BRAND_DIR")"

# The copy alone in its folder, started from there.
run_as_user "$BRAND_DIR" branded KV_SIMULATED_DRIVES=demo wine BrandedFlash.exe
copy_window_or_end() { found_window BrandedFlash 960 || test -s "$OUT/branded.exit"; }
wait_for 60 "branded copy's window" copy_window_or_end
[[ ! -s "$OUT/branded.exit" ]] || fail "the branded copy ended with $(cat "$OUT/branded.exit") before it showed a window"
WINDOW="$FOUND"
sleep 2
shot 10-branded-copy
shows_picture "$OUT/10-branded-copy.png" || fail "the branded copy does not show its picture"
click "${EXIT_BUTTON[@]}"
wait_for 60 "end of the branded copy after Exit" test -s "$OUT/branded.exit"
[[ "$(cat "$OUT/branded.exit")" == 0 ]] || fail "the branded copy ended with $(cat "$OUT/branded.exit") after Exit"
echo "A branded copy made under Wine started alone in $BRAND_DIR and showed its picture; screenshots in $OUT"
