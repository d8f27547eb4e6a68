#!/usr/bin/env bash
# Runs a Windows test program under Wine, for CTest and for GoogleTest's test discovery (the
# Windows build's CMAKE_CROSSCOMPILING_EMULATOR).
# Usage: wine-run.sh <wine> <program.exe> [arguments...]
#
# Wine now and then ends a program before the program has run at all: under a full load of test
# programs starting side by side, one ended with a failure code 0.01 s after its start, having
# written nothing, where its neighbours took 0.1 s. Every test program writes something once it
# runs, so a failure with no output at all is Wine's, not the test's: such a start is made once
# more. It is said on standard error and, when KV_WINE_RESTART_LOG names a file, noted there. A
# program that wrote anything keeps its result, and so does one that ends so twice.
# Output is passed on as it comes, standard output and standard error each to its own.
set -uo pipefail
WINE="$1"
shift

OUT_COPY="$(mktemp)"
ERR_COPY="$(mktemp)"
trap 'rm -f "$OUT_COPY" "$ERR_COPY"' EXIT

# Runs the program once, passing its output on and keeping a copy; sets RC.
run_once() {
  : >"$OUT_COPY"
  : >"$ERR_COPY"
  local out err out_pid err_pid
  exec {out}> >(exec tee "$OUT_COPY")
  out_pid=$!
  exec {err}> >(exec tee "$ERR_COPY" >&2)
  err_pid=$!
  "$WINE" "$@" >&"$out" 2>&"$err"
  RC=$?
  exec {out}>&- {err}>&-
  wait "$out_pid" "$err_pid"
}

run_once "$@"
if [[ $RC -ne 0 && ! -s "$OUT_COPY" && ! -s "$ERR_COPY" ]]; then
  note="wine-run.sh: $1 ended with code $RC before writing anything; started once more"
  echo "$note" >&2
  if [[ -n "${KV_WINE_RESTART_LOG:-}" ]]; then
    echo "$note" >>"$KV_WINE_RESTART_LOG"
  fi
  run_once "$@"
fi
exit "$RC"
