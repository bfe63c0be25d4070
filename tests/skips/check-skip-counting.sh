#!/usr/bin/env bash
# Checks scripts/skips.sh, which scripts/test.sh and the Windows stage count skipped tests with:
#   - from a real ctest run (one test passes, two skip, one is disabled, one fails) it reads
#     1 passed, 1 failed, 3 skipped, and names the three;
#   - from a GoogleTest log it names the skipped tests, not the summary's list of them;
#   - a skip is allowed only for the stage its line names, "non-root" lines only in a run that is
#     not root's, and every other skip is counted as not allowed;
#   - the real list names only tests that exist.
#
#   check-skip-counting.sh <source-root>
set -euo pipefail
root=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

bad=0
expect() {  # expect WHAT ACTUAL EXPECTED
    if [[ $2 == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: got [$2], expected [$3]"
        bad=$((bad + 1))
    fi
}

cat >"$work/list.txt" <<'LIST'
# name  stages  when  reason
Kept.Skips        release,asan  always    a reason given
Glob.*            tsan          always    a pattern
Root.Only         release       non-root  needs root
LIST
export KMX_ALLOWED_SKIPS="$work/list.txt"
source "$root/scripts/skips.sh"

# --- a real ctest run -----------------------------------------------------------------------------
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(skips NONE)
enable_testing()
add_test(NAME Passes.Test COMMAND true)
add_test(NAME Kept.Skips COMMAND sh -c "echo '[  SKIPPED ] here'")
add_test(NAME Other.Skips COMMAND sh -c "echo '[  SKIPPED ] here'")
set_tests_properties(Kept.Skips Other.Skips PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME Off.Test COMMAND true)
set_tests_properties(Off.Test PROPERTIES DISABLED TRUE)
add_test(NAME Fails.Test COMMAND false)
CMAKE
cmake -S "$work/project" -B "$work/project/build" >/dev/null
ctest --test-dir "$work/project/build" -j 2 >"$work/ctest.log" 2>&1 || true

expect "ctest counts" "$(ctest_counts "$work/ctest.log")" "1 1 3"
expect "ctest's skipped tests" "$(skipped_in_ctest_log "$work/ctest.log" | sort | paste -sd' ' -)" "Kept.Skips Off.Test Other.Skips"
expect "ctest's skipped tests, not disabled" "$(skipped_in_ctest_log "$work/ctest.log" Skipped | sort | paste -sd' ' -)" "Kept.Skips Other.Skips"
printf '100%% tests passed, 0 tests failed out of 0\n' >"$work/none.log"
expect "a run that skipped nothing" "$(ctest_counts "$work/none.log")" "0 0 0"
: >"$work/empty.log"
expect "a log without a summary" "$(ctest_counts "$work/empty.log" || echo none)" "none"

# --- a GoogleTest log -----------------------------------------------------------------------------
cat >"$work/gtest.log" <<'LOG'
[ RUN      ] A.Runs
[       OK ] A.Runs (3 ms)
[ RUN      ] B.Skips
here: skipped because
[  SKIPPED ] B.Skips (0 ms)
[ RUN      ] C.Skips
[  SKIPPED ] C.Skips (12 ms)
[==========] 3 tests from 3 test suites ran. (15 ms total)
[  PASSED  ] 1 test.
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] B.Skips
[  SKIPPED ] C.Skips
LOG
expect "GoogleTest's skipped tests" "$(skipped_in_gtest_log "$work/gtest.log" | paste -sd' ' -)" "B.Skips C.Skips"

# --- the verdicts ---------------------------------------------------------------------------------
verdict() { printf '%s\n' "${@:2}" | check_skips "$1" 2>/dev/null; }
expect "allowed in its stage" "$(verdict release Kept.Skips)" 0
expect "allowed by a pattern" "$(verdict tsan Glob.Anything)" 0
expect "not allowed in another stage" "$(verdict windows Kept.Skips)" 1
expect "a test the list does not name" "$(verdict release Other.Skips Off.Test Kept.Skips)" 2
expect "no skips" "$(verdict release)" 0
expect "the reason is shown" "$(printf 'Kept.Skips\n' | check_skips release 2>&1 >/dev/null)" \
    "release: skipped Kept.Skips (allowed: a reason given)"
if [[ $(id -u) -eq 0 ]]; then
    expect "a non-root skip in root's run" "$(verdict release Root.Only)" 1
    if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
        cp "$root/scripts/skips.sh" "$work/list.txt" "$work/project/"
        chmod -R a+rX "$work"
        as_user=$(setpriv --reuid=nobody --regid=nogroup --clear-groups env KMX_ALLOWED_SKIPS="$work/project/list.txt" \
            bash -c 'source "$1"; echo Root.Only | check_skips release 2>/dev/null' _ "$work/project/skips.sh")
        expect "a non-root skip in another user's run" "$as_user" 0
    fi
else
    expect "a non-root skip in a user's run" "$(verdict release Root.Only)" 0
fi

# --- the real list ---------------------------------------------------------------------------------
# Each name must be a test of the source tree, so a renamed test cannot leave a stale permission.
while read -r pattern stages when reason; do
    [[ -z $pattern || $pattern == \#* ]] && continue
    suite=${pattern%%.*}
    test=${pattern#*.}
    test=${test//\*/[A-Za-z0-9_]*}
    if [[ -z $reason || ! $when =~ ^(always|non-root)$ ]]; then
        expect "a complete line for $pattern" "incomplete" "stages, when and a reason"
    elif ! grep -rqE "TEST(_F)? *\( *$suite *, *$test *\)" "$root/tests"; then
        expect "$pattern names a test of tests/" "no such test" "a test"
    fi
done <"$root/tests/allowed-skips.txt"

echo "skip counting: $bad failure(s)"
(( bad == 0 ))
