#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   release tree           all tests (window tests on an Xvfb display of our own)
#   hidraw                 the program with the hidapi hidgate over controllers at the
#                          kernel's interface (umockdev), in the release tree
#   address+UB sanitizers  all tests again, in a Debug build (JUCE assertions
#                          and its leak detector are live there)
#   thread sanitizer       the device and transfer tests
#   fuzzing                bounded runs of the fuzz targets
#   Windows                cross build, tests under Wine
#   packages               scripts/package.sh, then each package installed, started, removed
# A skipped test or stage is counted apart, never as passed; a test may skip only where
# tests/allowed-skips.txt allows it. Ends with one line "N passed, N failed, N skipped"; exits
# non-zero on any failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${KMX_BUILD_ROOT:-$root/build}"
mkdir -p "$out"

"$root/scripts/setup.sh" || exit 1

passed=0
failed=0
skipped=0
stage_failed=()
stage_skipped=()

note_failure() { failed=$((failed + ${2:-1})); stage_failed+=("$1"); }
# note_stage_skipped STAGE WHY: a whole stage that did not run counts as one skip.
note_stage_skipped() { skipped=$((skipped + 1)); stage_skipped+=("$1 ($2)"); echo "=== $1: skipped: $2"; }

source "$root/scripts/skips.sh"

# run_ctest STAGE [TREE]: the tests of the tree $out/TREE (default STAGE) as the test preset STAGE
# (CMakePresets.json) selects them, with its sanitizer settings. ctest prints "NN% tests passed,
# F tests failed out of T", where T holds the skipped tests, and lists those under "The following
# tests did not run:".
run_ctest() {
    local stage="$1" tree="${2:-$1}"
    local log="$out/$stage-ctest.log"
    echo "=== $stage: ctest --preset $stage"
    ensure_xvfb || echo "test: no X display for the window tests" >&2
    # ctest reads the presets from its working folder.
    env -C "$root" ctest --preset "$stage" --test-dir "$out/$tree" -j "$(nproc)" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local counts ok bad skips not_allowed
    if counts=$(ctest_counts "$log"); then
        read -r ok bad skips <<<"$counts"
        passed=$((passed + ok))
        skipped=$((skipped + skips))
        not_allowed=$(skipped_in_ctest_log "$log" | check_skips "$stage")
        [ "$not_allowed" -gt 0 ] && note_failure "$stage (skips not allowed)" "$not_allowed"
        [ "$bad" -gt 0 ] && note_failure "$stage" "$bad"
        [ "$bad" -eq 0 ] && [ "$rc" -ne 0 ] && note_failure "$stage"
    else
        note_failure "$stage"
    fi
}

# count_stage NAME EXIT-CODE LOG: a stage script ends with "NAME: N passed, N failed[, N skipped]";
# its counts go into ours, and a missing line or a non-zero exit with nothing failed is a failure
# too (the stage itself fails a skip it does not allow).
count_stage() {
    local stage="$1" rc="$2" log="$3" line bad
    line=$(grep -E "^$stage: [0-9]+ passed, [0-9]+ failed" "$log" | tail -1)
    if [ -z "$line" ]; then
        note_failure "$stage"
        return
    fi
    passed=$((passed + $(sed -E "s/^$stage: ([0-9]+) passed.*/\\1/" <<<"$line")))
    bad=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")
    if grep -qE ', [0-9]+ skipped' <<<"$line"; then
        skipped=$((skipped + $(sed -E 's/.*, ([0-9]+) skipped.*/\1/' <<<"$line")))
    fi
    [ "$bad" -gt 0 ] && note_failure "$stage" "$bad"
    [ "$bad" -eq 0 ] && [ "$rc" -ne 0 ] && note_failure "$stage"
}

# build_tree STAGE: configures $out/STAGE as the configure preset STAGE and builds it.
build_tree() {
    local stage="$1"
    echo "=== $stage: build"
    if ! "$root/scripts/build.sh" "$out/$stage" --preset "$stage" > "$out/$stage-build.log" 2>&1; then
        tail -60 "$out/$stage-build.log"
        note_failure "$stage (build)"
        return 1
    fi
}

# One X display for the window tests, ours alone.
source "$root/scripts/xvfb.sh"
start_xvfb || { echo "test: cannot start Xvfb" >&2; exit 1; }
trap stop_xvfb EXIT

# The trees and their test selections and sanitizer settings are the presets of CMakePresets.json.
if build_tree release; then
    run_ctest release
    # The shipped device layer (hidapi's hidraw backend, libudev) over controllers that umockdev
    # puts at the kernel's interface: the release tree's program with the hidapi hidgate.
    run_ctest hidraw release
fi
if build_tree asan; then run_ctest asan; fi
if build_tree tsan; then run_ctest tsan; fi

# why_not_run SCRIPT [SKIP-VARIABLE]: prints why a stage script will not run, if it will not.
why_not_run() {
    if [ -n "${2:-}" ] && [ "${!2:-0}" = 1 ]; then
        echo "$2=1"
    elif [ ! -e "$1" ]; then
        echo "${1#"$root"/} is missing"
    elif [ ! -x "$1" ]; then
        echo "${1#"$root"/} is not executable"
    fi
}

why=$(why_not_run "$root/scripts/fuzz.sh" KMX_SKIP_FUZZ)
if [ -n "$why" ]; then
    note_stage_skipped fuzz "$why"
else
    echo "=== fuzz"
    if "$root/scripts/fuzz.sh" "$out/fuzz"; then passed=$((passed + 1)); else note_failure fuzz; fi
fi

why=$(why_not_run "$root/scripts/windows/build-and-test.sh" KMX_SKIP_WINDOWS)
if [ -n "$why" ]; then
    note_stage_skipped windows "$why"
else
    echo "=== windows"
    KMX_LINUX_BUILD="$out/release" "$root/scripts/windows/build-and-test.sh" "$out/windows" 2>&1 | tee "$out/windows.log"
    count_stage windows "${PIPESTATUS[0]}" "$out/windows.log"
fi

# What people download: made from the trees above, then installed, started and removed.
why=$(why_not_run "$root/scripts/package.sh" KMX_SKIP_PACKAGES)
[ -z "$why" ] && why=$(why_not_run "$root/scripts/test-packages.sh")
if [ -n "$why" ]; then
    note_stage_skipped packages "$why"
else
    echo "=== packages"
    if KMX_BUILD_ROOT="$out" "$root/scripts/package.sh" >"$out/package.log" 2>&1; then
        "$root/scripts/test-packages.sh" "$root/dist" "$out/release" "$out/package-tests" 2>&1 | tee "$out/packages.log"
        count_stage packages "${PIPESTATUS[0]}" "$out/packages.log"
    else
        tail -n 30 "$out/package.log"
        note_failure "packages (make)"
    fi
fi

if [ ${#stage_skipped[@]} -gt 0 ]; then
    echo "test: stages not run: ${stage_skipped[*]}"
fi
if [ ${#stage_failed[@]} -gt 0 ]; then
    echo "test: failures in: ${stage_failed[*]}"
fi
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
