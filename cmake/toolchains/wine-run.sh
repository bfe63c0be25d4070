#!/usr/bin/env bash
# Runs a program of the Windows build under Wine as its tests expect: from the program's own
# folder (the build puts hidgate.dll beside each test program), in the locale KMX_WINE_LOCALE
# (C.UTF-8 when unset; Wine takes the user's language from LC_ALL), in the prefix WINEPREFIX
# names. The cross build's CMAKE_CROSSCOMPILING_EMULATOR, so ctest and GoogleTest's discovery
# start the .exe files through it.
#
# The program's output goes through files, not pipes: the first program in a prefix starts Wine's
# own background processes, which inherit its output and would hold a pipe open long after the
# program ended. Wine ends console lines with CR LF; the CRs are dropped, so that the test names
# GoogleTest lists are read as they are.
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
program=$(realpath "$1")
shift
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
rc=0
env -C "$(dirname "$program")" LC_ALL="${KMX_WINE_LOCALE:-C.UTF-8}" wine "$program" "$@" \
    </dev/null >"$out" 2>"$err" || rc=$?
tr -d '\r' <"$err" >&2
tr -d '\r' <"$out"
exit "$rc"
