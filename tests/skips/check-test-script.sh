#!/usr/bin/env bash
# Runs scripts/test.sh in a stand-in source tree, whose set-up, builds and stages are stubs and
# whose ctest prints canned runs, and checks its last line and exit code:
#   - a skipped test is counted as skipped, not passed, and one the list does not allow fails;
#   - a stage whose script is missing or not executable, or is turned off by KMX_SKIP_*, is
#     named and counted as one skip;
#   - a stage script's own "N skipped" is added in.
#
#   check-test-script.sh <source-root>
set -euo pipefail
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

tree="$work/tree"
mkdir -p "$tree/scripts/windows" "$tree/tests" "$work/bin"
cp "$root/scripts/test.sh" "$root/scripts/skips.sh" "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/setup.sh"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/build.sh"
printf 'start_xvfb() { return 0; }\nensure_xvfb() { return 0; }\nstop_xvfb() { :; }\n' >"$tree/scripts/xvfb.sh"
printf '#!/bin/sh\necho "windows: 5 passed, 0 failed, 2 skipped"\n' >"$tree/scripts/windows/build-and-test.sh"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/fuzz.sh"
chmod +x "$tree/scripts/"*.sh "$tree/scripts/windows/build-and-test.sh"
chmod -x "$tree/scripts/fuzz.sh"    # lost its run bit
cat >"$tree/tests/allowed-skips.txt" <<'LIST'
Kept.Skips  release,asan  always  a reason
LIST

# A ctest that prints, for each preset, one passed test and the skips CTEST_SKIPS_<preset> names.
cat >"$work/bin/ctest" <<'CTEST'
#!/usr/bin/env bash
preset=""
while [ $# -gt 0 ]; do [ "$1" = "--preset" ] && preset=$2; shift; done
var="CTEST_SKIPS_$preset"
read -r -a skips <<<"${!var:-}"
total=$((1 + ${#skips[@]}))
echo "1/$total Test #1: Passes.Test ...   Passed    0.01 sec"
echo
echo "100% tests passed, 0 tests failed out of $total"
echo
if [ ${#skips[@]} -gt 0 ]; then
    echo "The following tests did not run:"
    n=2
    for s in "${skips[@]}"; do printf '\t%3d - %s (Skipped)\n' "$n" "$s"; n=$((n + 1)); done
    echo
fi
CTEST
chmod +x "$work/bin/ctest"

bad=0
# run NAME EXPECTED-LINE EXPECTED-EXIT (0 or nonzero) [ENV...]
run() {
    local name=$1 line=$2 want=$3 rc=0 out
    shift 3
    out=$(env PATH="$work/bin:$PATH" KMX_BUILD_ROOT="$work/build" "$@" bash "$tree/scripts/test.sh" 2>&1) || rc=$?
    local last
    last=$(tail -n 1 <<<"$out")
    if [[ $last != "$line" ]]; then
        echo "FAIL: $name: last line [$last], expected [$line]"; sed 's/^/    /' <<<"$out"; bad=$((bad + 1))
    elif [[ $want == 0 && $rc -ne 0 ]] || [[ $want != 0 && $rc -eq 0 ]]; then
        echo "FAIL: $name: exit code $rc"; sed 's/^/    /' <<<"$out"; bad=$((bad + 1))
    else
        echo "ok: $name: $last (exit $rc)"
    fi
    printf '%s\n' "$out" >"$work/$name.log"
}

# Four selections (release, hidraw, asan, tsan) pass one test each; the Windows stage 5 and skips
# 2; fuzz has no run bit and the package scripts are missing: 9 passed, 5 skipped (one test, two
# of Windows, two stages).
run "allowed-skips" "9 passed, 0 failed, 5 skipped" 0 CTEST_SKIPS_release="Kept.Skips"
grep -q "release: skipped Kept.Skips (allowed: a reason)" "$work/allowed-skips.log" \
    || { echo "FAIL: the allowed skip is not shown"; bad=$((bad + 1)); }
grep -q "fuzz (scripts/fuzz.sh is not executable)" "$work/allowed-skips.log" \
    || { echo "FAIL: the fuzz stage's skip is not named"; bad=$((bad + 1)); }
grep -q "packages (scripts/package.sh is missing)" "$work/allowed-skips.log" \
    || { echo "FAIL: the packages stage's skip is not named"; bad=$((bad + 1)); }

run "a-skip-not-allowed" "9 passed, 1 failed, 5 skipped" 1 CTEST_SKIPS_tsan="Kept.Skips"
grep -q "tsan: skipped Kept.Skips, which tests/allowed-skips.txt does not allow here" "$work/a-skip-not-allowed.log" \
    || { echo "FAIL: the skip that is not allowed is not named"; bad=$((bad + 1)); }

run "windows-turned-off" "4 passed, 0 failed, 3 skipped" 0 KMX_SKIP_WINDOWS=1
grep -q "windows (KMX_SKIP_WINDOWS=1)" "$work/windows-turned-off.log" \
    || { echo "FAIL: the Windows stage's skip is not named"; bad=$((bad + 1)); }

echo "test script counts: $bad failure(s)"
(( bad == 0 ))
