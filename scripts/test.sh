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
# Ends with one line "N passed, N failed"; exits non-zero on any failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${KMX_BUILD_ROOT:-$root/build}"
mkdir -p "$out"

"$root/scripts/setup.sh" || exit 1

passed=0
failed=0
stage_failed=()

note_failure() { failed=$((failed + ${2:-1})); stage_failed+=("$1"); }

# run_ctest STAGE [TREE]: the tests of the tree $out/TREE (default STAGE) as the test preset STAGE
# (CMakePresets.json) selects them, with its sanitizer settings. ctest prints "NN% tests passed,
# F tests failed out of T".
run_ctest() {
    local stage="$1" tree="${2:-$1}"
    local log="$out/$stage-ctest.log"
    echo "=== $stage: ctest --preset $stage"
    ensure_xvfb || echo "test: no X display for the window tests" >&2
    # ctest reads the presets from its working folder.
    env -C "$root" ctest --preset "$stage" --test-dir "$out/$tree" -j "$(nproc)" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local line total bad
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    if [ -n "$line" ]; then
        bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
        total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
        passed=$((passed + total - bad))
        [ "$bad" -gt 0 ] && note_failure "$stage" "$bad"
        [ "$bad" -eq 0 ] && [ "$rc" -ne 0 ] && note_failure "$stage"
    else
        note_failure "$stage"
    fi
}

# count_stage NAME EXIT-CODE LOG: a stage script ends with "NAME: N passed, N failed"; its counts
# go into ours, and a missing line or a non-zero exit with nothing failed is a failure too.
count_stage() {
    local stage="$1" rc="$2" log="$3" line bad
    line=$(grep -E "^$stage: [0-9]+ passed, [0-9]+ failed" "$log" | tail -1)
    if [ -z "$line" ]; then
        note_failure "$stage"
        return
    fi
    passed=$((passed + $(sed -E "s/^$stage: ([0-9]+) passed.*/\\1/" <<<"$line")))
    bad=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")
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

if [ -x "$root/scripts/fuzz.sh" ]; then
    echo "=== fuzz"
    if "$root/scripts/fuzz.sh" "$out/fuzz"; then passed=$((passed + 1)); else note_failure fuzz; fi
fi

if [ -x "$root/scripts/windows/build-and-test.sh" ] && [ "${KMX_SKIP_WINDOWS:-0}" != 1 ]; then
    echo "=== windows"
    KMX_LINUX_BUILD="$out/release" "$root/scripts/windows/build-and-test.sh" "$out/windows" 2>&1 | tee "$out/windows.log"
    count_stage windows "${PIPESTATUS[0]}" "$out/windows.log"
fi

# What people download: made from the trees above, then installed, started and removed.
if [ -x "$root/scripts/package.sh" ] && [ "${KMX_SKIP_PACKAGES:-0}" != 1 ]; then
    echo "=== packages"
    if KMX_BUILD_ROOT="$out" "$root/scripts/package.sh" >"$out/package.log" 2>&1; then
        "$root/scripts/test-packages.sh" "$root/dist" "$out/release" "$out/package-tests" 2>&1 | tee "$out/packages.log"
        count_stage packages "${PIPESTATUS[0]}" "$out/packages.log"
    else
        tail -n 30 "$out/package.log"
        note_failure "packages (make)"
    fi
fi

if [ ${#stage_failed[@]} -gt 0 ]; then
    echo "test: failures in: ${stage_failed[*]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
