#!/usr/bin/env bash
# tools/wine-run.sh with a stand-in for Wine that runs a script as "the program". Each row: what
# the program does on its first and second start; the exit code, the number of starts, what
# reaches standard output and standard error, and whether a restart was noted.
set -uo pipefail
RUN="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/wine-run.sh"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The stand-in: counts the starts, then does what the row says for this start:
# "silent:<code>" ends with <code> and writes nothing; "talk:<code>" writes a line to each
# stream, then ends with <code>; "errOnly:<code>" writes a line to standard error alone, then ends
# with <code>.
cat >"$WORK/fake-wine" <<'FAKE'
#!/usr/bin/env bash
n=$(($(cat "$STARTS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$STARTS"
IFS=, read -ra plan <<<"$1"
step="${plan[$((n - 1))]}"
if [[ "$step" == talk:* ]]; then
  echo "out $n"
  echo "err $n" >&2
elif [[ "$step" == errOnly:* ]]; then
  echo "err $n" >&2
fi
exit "${step#*:}"
FAKE
chmod +x "$WORK/fake-wine"

failures=0
# plan | expected code | starts | standard output | standard error (wine-run's own note left out) | noted
while IFS='|' read -r plan code starts out err noted; do
  export STARTS="$WORK/starts" KV_WINE_RESTART_LOG="$WORK/restarts.log"
  rm -f "$STARTS" "$KV_WINE_RESTART_LOG"
  "$RUN" "$WORK/fake-wine" "$plan" >"$WORK/out" 2>"$WORK/err"
  got_code=$?
  got_starts=$(cat "$STARTS")
  got_out=$(tr '\n' ';' <"$WORK/out")
  got_err=$(grep -v '^wine-run.sh: ' "$WORK/err" | tr '\n' ';')
  got_noted=no
  if [[ -s "$KV_WINE_RESTART_LOG" ]] && grep -q "^wine-run.sh: $plan ended with code [0-9]* before writing anything; started once more$" "$WORK/err"; then
    got_noted=yes
  fi
  got="$got_code|$got_starts|$got_out|$got_err|$got_noted"
  want="$code|$starts|$out|$err|$noted"
  if [[ "$got" != "$want" ]]; then
    echo "FAIL $plan: got $got, want $want"
    failures=$((failures + 1))
  fi
done <<'ROWS'
silent:3,talk:0|0|2|out 2;|err 2;|yes
silent:3,talk:5|5|2|out 2;|err 2;|yes
silent:3,silent:4|4|2|||yes
talk:3,talk:0|3|1|out 1;|err 1;|no
errOnly:3,talk:0|3|1||err 1;|no
silent:0,talk:0|0|1|||no
talk:0,talk:0|0|1|out 1;|err 1;|no
ROWS
exit $((failures > 0))
