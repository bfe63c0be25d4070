#!/usr/bin/env bash
# The Windows side: builds the MinGW dependencies, cross-builds the program, both hidgate.dll
# builds and the test executables, checks the built files on this machine (through ctest: the
# program's subsystem, the DLLs it imports, its version record and manifest), then runs the tests
# under Wine on an Xvfb display of its own, in two font setups:
#
#   fonts absent   Wine's own prefix, English:   every test program; the language choice per
#                  locale; the window tests and end-to-end runs of the program (by mouse and by
#                  keyboard); the real program's
#                  window, always on top, and a second start; end-to-end runs at 144 dots per inch;
#                  then in Japanese, where Wine offers all twelve languages: the ui tests, the
#                  window tests and the end-to-end runs
#   fonts present  a prefix with the Windows font families (stock-windows-fonts.sh): the ui tests,
#                  the window tests and the end-to-end runs, in English and in Japanese
#   hidraw         a prefix whose winebus reads the hidraw nodes of kmx-hidbed (tests/hidraw) and
#                  whose cfgmgr32.dll is the tests' stand-in (tests/windows/cfgmgr32): the program
#                  with the hidgate.dll it ships, through its window over controllers at the
#                  kernel's interface; then bench_device_stack's figures beside both hidgate.dll
#
# The test programs run through ctest (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR starts each
# under Wine); this script adds what ctest cannot: the Wine prefixes, the locale of a whole run,
# the Linux programs that drive the .exe, the window probe and the display's scale. Every run must
# pass at least one test; the per-locale runs may skip none, and a test may skip only where
# tests/allowed-skips.txt allows it (stage "windows"). Skips are counted apart, never as passed.
#
#   scripts/windows/build-and-test.sh [BUILD_DIR]     (default: build/windows)
#
# Ends with the line "windows: N passed, N failed, N skipped"; exits non-zero on any failure.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(realpath -m "${1:-$repo/build/windows}")   # absolute: Wine takes no relative prefix
deps=${KMX_MINGW_DEPS:-/opt/kmx-mingw-deps}
juce_dir=${KMX_JUCE_DIR:-/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5}
jobs=${KMX_JOBS:-2}

passed=0
failed=0
skipped=0
pass() { passed=$((passed + 1)); echo "windows: PASS $*"; }
fail() { failed=$((failed + 1)); echo "windows: FAIL $*"; }
finish() {
    echo "windows: $passed passed, $failed failed, $skipped skipped"
    [[ $failed -eq 0 ]]
    exit $?
}

mkdir -p "$build"
# shellcheck source=../skips.sh
source "$repo/scripts/skips.sh"

# count_skips LABEL NAMES: adds the skipped tests NAMES (one a line) to the count and shows each;
# a skip the list does not allow fails.
count_skips() {
    local label=$1 names=$2 not_allowed
    skipped=$((skipped + $(grep -c . <<<"$names")))
    not_allowed=$(check_skips windows <<<"$names")   # (each skip and its verdict on stderr)
    [[ $not_allowed -gt 0 ]] && fail "$label: $not_allowed skipped test(s) not allowed to skip"
    return 0
}

# --- build ------------------------------------------------------------------------------------
if ! "$here/build-mingw-deps.sh" "$deps"; then
    fail "MinGW dependencies"
    finish
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if ! cmake -S "$repo" -B "$build" --preset windows -DKMX_MINGW_DEPS="$deps" -DJUCE_DIR="$juce_dir" \
        "${launcher[@]}" >"$build/configure.log" 2>&1; then
    tail -n 40 "$build/configure.log"
    fail "configure"
    finish
fi
if ! cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1; then
    grep -E 'error|Error' "$build/build.log" | head -n 40
    fail "cross build"
    finish
fi

exe="$build/bin/KMXUpdateProgram.exe"

# The known Wine failures ("executable:Suite.Test" a line) as a ctest exclusion, if there are any.
known="$repo/tests/windows/wine-known-failures.txt"
known_exclude=()
known_names=$(sed -e 's/#.*//' -e '/^\s*$/d' -e 's/^[^:]*://' "$known" 2>/dev/null | sed 's/\./\\./g' | paste -sd'|' -)
if [[ -n "$known_names" ]]; then
    known_exclude=(-E "^($known_names)\$")
    echo "windows: left out under Wine: $known_names"
fi

# wine_ctest LABEL LOG [CTEST OPTIONS...]: the Windows build's tests through ctest, each test
# program started under Wine in the current prefix by the toolchain's runner
# (cmake/toolchains/wine-run.sh, in the locale KMX_WINE_LOCALE; a test whose command is a script
# of this machine, such as the checks of the built files, runs here), and adds up ctest's summary.
# A selection that runs no test fails (--no-tests=error), as does a run that ends without its
# summary.
wine_ctest() {
    local label=$1 log=$2
    shift 2
    timeout 2400 ctest --test-dir "$build" --no-tests=error --output-on-failure -j"$jobs" \
        "${known_exclude[@]}" "$@" >"$log" 2>&1
    local rc=$?
    local counts ok bad skips names
    if ! counts=$(ctest_counts "$log"); then
        fail "$label: no ctest summary (exit code $rc)"
        tail -n 20 "$log"
        return 0
    fi
    read -r ok bad skips <<<"$counts"
    names=$(skipped_in_ctest_log "$log")
    passed=$((passed + ok))
    failed=$((failed + bad))
    [[ $bad -eq 0 && $rc -ne 0 ]] && fail "$label: exit code $rc"
    [[ $ok -eq 0 ]] && fail "$label: no test ran and passed"
    echo "windows: $label: $ok passed, $bad failed, $skips skipped (rc $rc)"
    count_skips "$label" "$names"
    [[ $bad -gt 0 ]] && sed -n '/The following tests FAILED/,$p' "$log" | head -n 20
    return 0
}

# The files the build made, read on this machine before anything runs under Wine (tests/windows,
# label windows-files): the program is one 64-bit GUI executable that needs no DLL of the
# toolchain, only hidgate.dll, with its version record and manifest; both hidgate.dll are there.
wine_ctest "the built files" "$build/ctest.files.log" -L '^windows-files'

# --- Wine -------------------------------------------------------------------------------------
# shellcheck source=wine-env.sh
source "$here/wine-env.sh"
trap kmx_env_cleanup EXIT
if ! kmx_xvfb_start; then fail "Xvfb"; finish; fi

# How long each part took, for keeping the stage's time in view.
phase_start=$SECONDS
phase() {
    echo "windows: --- $* (previous part: $((SECONDS - phase_start)) s)"
    phase_start=$SECONDS
}

# run_gtest LABEL LOG COMMAND...: runs one GoogleTest program of the Linux tree and adds up what
# it reports. A run must pass at least one test: a filter that matches nothing, a program that
# lists no tests or one that ends before its summary fails.
run_gtest() {
    local label=$1 log=$2
    shift 2
    timeout 900 "$@" --gtest_color=no >"$log" 2>&1
    local rc=$?
    local ok bad names
    ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
    bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
    names=$(skipped_in_gtest_log "$log")
    passed=$((passed + ${ok:-0}))
    failed=$((failed + ${bad:-0}))
    if grep -qE 'Leaked objects detected|JUCE Assertion failure' "$log"; then
        fail "$label: leak or assertion report"
    elif [[ $rc -ne 0 && -z "$bad" ]]; then
        fail "$label: exit code $rc"
        tail -n 20 "$log"
    elif [[ ${ok:-0} -eq 0 && -z "$bad" ]]; then
        fail "$label: no test ran and passed"
    fi
    echo "windows: $label: ${ok:-0} passed, ${bad:-0} failed, $(grep -c . <<<"$names") skipped (rc $rc)"
    count_skips "$label" "$names"
    [[ -n "$bad" ]] && grep '^\[  FAILED  \]' "$log" | head -n 20
    return 0
}

# The Linux window and end-to-end test programs drive the Windows build: they start
# KMXUpdateProgram.exe through wine (in the prefix WINEPREFIX names) with the emulated
# hidgate.dll beside it, find its window and click through X, and the end-to-end runs compare the
# window's pixels with the screens as the program draws them, in the run's language and at the
# display's scale. They come from a Linux tree (the test script's Release tree, built here when it
# is not there).
linux=${KMX_LINUX_BUILD:-$repo/build/release}
if [[ -f "$linux/CMakeCache.txt" ]]; then
    cmake --build "$linux" -j"$jobs" --target e2e_tests app_window_tests >"$build/linux-e2e-build.log" 2>&1
else
    "$repo/scripts/build.sh" "$linux" --target e2e_tests app_window_tests -- -DCMAKE_BUILD_TYPE=Release \
        >"$build/linux-e2e-build.log" 2>&1
fi
linux_rc=$?
linux_ok=0
if [[ $linux_rc -eq 0 && -x "$linux/tests/e2e/e2e_tests" && -x "$linux/tests/app/app_window_tests" ]]; then
    linux_ok=1
else
    tail -n 30 "$build/linux-e2e-build.log"
    fail "the Linux window and end-to-end test programs did not build in $linux"
fi

# The controllers at the kernel's interface (kmx-hidbed) and the Linux program that drives the
# shipped program over them, from the same tree. umockdev is in the package lists; without it
# the tree has neither.
cmake --build "$linux" -j"$jobs" --target kmx-hidbed hidraw_program_tests >"$build/linux-hidraw-build.log" 2>&1
hidbed="$linux/tests/hidraw/kmx-hidbed"
hidraw_tests="$linux/tests/hidraw/hidraw_program_tests"
hidraw_ok=0
if [[ -x "$hidbed" && -x "$hidraw_tests" ]]; then
    hidraw_ok=1
else
    tail -n 30 "$build/linux-hidraw-build.log"
    fail "kmx-hidbed and hidraw_program_tests did not build in $linux"
fi

# The keyboard runs (a whole update by keys alone, cancelling, the language by the arrow keys) and
# the session's end asked during an update go through the same code at every scale and in every
# language: they run in the first English run only, and the other runs leave them out by name.
once_only=GTEST_FILTER=-EndToEndByKeyboard.*:EndToEnd.TheSessionsEndWaitsForTheTransferThenEndsTheProgram

# drive LABEL ENV...: the window tests or the end-to-end runs (by LABEL: window, e2e) against the
# Windows build in the current prefix, with the given settings (KMX_TEST_LOCALE,
# KMX_TEST_LANGUAGE, KMX_TEST_SCALE).
drive() {
    local what=$1 tag=$2
    shift 2
    [[ $linux_ok -eq 1 ]] || return 0
    case $what in
        window)
            run_gtest "window tests of the Windows build ($tag)" "$build/window-$tag.wine.log" \
                env KMX_TEST_PROGRAM="$exe" "$@" "$linux/tests/app/app_window_tests" ;;
        e2e)
            run_gtest "end-to-end runs of the Windows build ($tag)" "$build/e2e-$tag.wine.log" \
                env KMX_TEST_PROGRAM="$exe" KMX_TEST_HIDGATE="$build/bin/hidgate.dll" \
                    KMX_E2E_RUNS="$build/e2e-runs-$tag" "$@" "$linux/tests/e2e/e2e_tests" ;;
    esac
}

# === Fonts absent: the prefix as Wine makes it, English, 96 dots per inch ====================
phase "fonts absent (Wine's own prefix)"
if ! kmx_wine_start "$build"; then fail "Wine prefix"; finish; fi
kmx_wine_set_dpi 96   # a prefix kept from an interrupted run may hold another setting

# The test programs, through ctest: every test of the Windows tree but the built files' (above),
# in English, and the language choice once per locale (tests/text: Wine takes the user's language
# from LC_ALL; none may skip).
# The Linux-only programs (driving X11 themselves) are not built here.
wine_ctest "test programs and the language choice per locale" "$build/ctest.wine.log" -LE '^windows-files'

phase "window tests and end-to-end runs, English"
drive window en LC_ALL=C.UTF-8
# Here alone the runs also make what does not depend on the setting (KMX_E2E_ONCE): the session's
# end asked for during an update, the second start after a failed update.
drive e2e en KMX_E2E_ONCE=1

phase "the real program: window, always on top, second start"
# --- the real program under Wine ----------------------------------------------------------------
# Started as a user starts it, in English: its window shows with the program's own title and stays
# on top; a second start hands over to it and exits 0, and the first window comes to the front.
# Both states are Wine's own record (there is no window manager here), so a small Windows program
# reads them: it checks the window, takes the foreground, makes the second start itself and
# reports who holds the foreground then.
run="$build/wine-run"
rm -rf "$run" && mkdir -p "$run"
cp "$exe" "$build/bin/hidgate.dll" "$run/"
find "$linux" -name 'KMX-Q7_UP.upd' -type f -print -quit 2>/dev/null | xargs -r -I{} cp {} "$run/"
title="Updater Program"
probe="$build/tests/windows/window_probe.exe"

window_of() {  # prints the X window of a visible window with the program's title, if any
    local w
    for w in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
        echo "$w"
        return 0
    done
    return 1
}

(cd "$run" && LC_ALL=C.UTF-8 exec wine ./KMXUpdateProgram.exe) >"$build/program.wine.log" 2>&1 &
first=$!
win=""
for _ in $(seq 1 240); do
    win=$(window_of) && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.25
done
if [[ -n "$win" ]]; then
    pass "program window shown: $(xdotool getwindowname "$win")"
    sleep 1
    if (cd "$run" && LC_ALL=C.UTF-8 timeout 90 wine "$probe" KMXUpdateProgram.exe "$title") >"$build/window-probe.wine.log" 2>&1; then
        pass "always on top, no close box, not resizable; a second start exits 0 and the first window comes to the front"
    else
        fail "window probe: $(tr -d '\r' <"$build/window-probe.wine.log" | paste -sd ';' -)"
    fi
    sleep 1
    if kill -0 "$first" 2>/dev/null && [[ $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | wc -l) -eq 1 ]]; then
        pass "first instance still runs with one window"
    else
        fail "first instance gone or a second window appeared"
    fi
else
    fail "no window titled \"$title\" appeared"
    tail -n 20 "$build/program.wine.log"
fi
kill "$first" 2>/dev/null
wait "$first" 2>/dev/null

# At 150 % (144 dots per inch) the window keeps its size in the program's own units, so it has
# half as many pixels again; the screens are compared with the program's drawing at that scale and
# the clicks land at the scaled places.
phase "end-to-end runs at 144 dots per inch"
if kmx_wine_set_dpi 144; then
    drive e2e en-144dpi KMX_TEST_SCALE=1.5 "$once_only"
else
    fail "could not set the display to 144 dots per inch"
fi
kmx_wine_set_dpi 96

# Japanese, where Wine offers all twelve languages: the ui tests (every language's names and
# texts drawn whole), and the end-to-end runs. Those compare the window with the Windows build's
# own drawing of each screen (draw_screens.exe, in the same prefix): Wine's bold East Asian strokes
# differ from the Linux drawing by a pixel or two a glyph, so the English runs alone are compared
# with the Linux drawing, where both systems draw alike. That every character is drawn at all is
# the ui tests' check, in both prefixes.
# ui_tests_in LOCALE TAG LABEL: the ui test program in the current prefix, with the user's
# language from LOCALE; its log is ui_tests-TAG.wine.log.
ui_tests_in() {
    KMX_WINE_LOCALE="$1" wine_ctest "ui tests ($3)" "$build/ui_tests-$2.wine.log" -L '^ui-'
}
# japanese_e2e TAG: the end-to-end runs in Japanese in the current prefix.
japanese_e2e() {
    local drawer="$build/tests/e2e/draw_screens.exe"
    if [[ -f "$drawer" ]]; then
        cp -f "$build/bin/hidgate.dll" "$(dirname "$drawer")/"
        drive e2e "$1" KMX_TEST_LOCALE=ja_JP.UTF-8 KMX_TEST_LANGUAGE=11 KMX_TEST_SCREEN_DRAWER="$drawer" "$once_only"
    else
        fail "missing $drawer"
    fi
}
phase "fonts absent, Japanese"
ui_tests_in ja_JP.UTF-8 ja "fonts absent, ja"
drive window ja KMX_TEST_LOCALE=ja_JP.UTF-8 KMX_TEST_LANGUAGE=11
japanese_e2e ja

# === Fonts present: the Windows families installed ============================================
# A second prefix holds free fonts under the Windows family names the program asks for (Arial,
# Microsoft YaHei, Malgun Gothic, MS UI Gothic, ...), put there by stock-windows-fonts.sh, so the
# program finds its fonts by name as on Windows instead of through its fallbacks. The ui,
# window and end-to-end tests run in English and in Japanese, where Wine offers all twelve
# languages.
phase "fonts present"
stock="$here/stock-windows-fonts.sh"
fonts_ready=0
if [[ ! -f "$stock" ]]; then
    fail "fonts present: $stock is missing, so the prefix with the Windows fonts cannot be made"
elif ! kmx_wine_start "$build" wineprefix-fonts; then
    fail "fonts present: Wine prefix"
elif ! bash "$stock" "$WINEPREFIX" >"$build/stock-windows-fonts.log" 2>&1; then
    tail -n 20 "$build/stock-windows-fonts.log"
    fail "fonts present: $stock failed"
else
    kmx_wine_set_dpi 96
    fonts_ready=1
fi
if [[ $fonts_ready -eq 1 ]]; then
    ui_tests_in C.UTF-8 fonts-en "fonts present, en"
    drive window fonts-en LC_ALL=C.UTF-8
    drive e2e fonts-en LC_ALL=C.UTF-8 "$once_only"
    ui_tests_in ja_JP.UTF-8 fonts-ja "fonts present, ja"
    drive window fonts-ja KMX_TEST_LOCALE=ja_JP.UTF-8 KMX_TEST_LANGUAGE=11
    japanese_e2e fonts-ja
fi
# === The shipped hidgate.dll over controllers at the kernel's interface =======================
# hidapi's Windows backend with Wine's HID stack: winebus.sys reads the hidraw nodes that
# kmx-hidbed puts in place (umockdev's preload, inherited by the wineserver and winebus's
# winedevice.exe when the first Wine program starts under the bed). A prefix of its own, where
# winebus's "Enable SDL" is 0 (with SDL on, Wine 8.0 never starts its udev bus) and where
# cfgmgr32.dll is the tests' stand-in (tests/windows/cfgmgr32: the device-interface calls hidapi
# needs and Wine 8.0 lacks), taken natively by the programs run here only; the program's folder
# holds what ships, nothing more.
phase "the shipped hidgate.dll over controllers at the kernel's interface"
hidraw_prefix() {
    local bridge="$build/tests/windows/cfgmgr32/cfgmgr32.dll" exe_name
    [[ -f "$bridge" ]] || { echo "missing $bridge"; return 1; }
    kmx_wine_start "$build" wineprefix-hidraw || return 1
    wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1 || return 1
    for exe_name in KMXUpdateProgram.exe bench_device_stack.exe; do
        wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe_name\\DllOverrides" /v cfgmgr32 /t REG_SZ \
            /d native,builtin /f >/dev/null 2>&1 || return 1
    done
    # A device whose first setup in a prefix was cut short (its server ended meanwhile) stays
    # there half made, and Wine never sets it up again: each run starts with none.
    wine reg delete 'HKLM\System\CurrentControlSet\Enum\HID\VID_3F5A&PID_0E07&MI_00' /f >/dev/null 2>&1
    wine reg delete 'HKLM\System\CurrentControlSet\Enum\WINEBUS\VID_3F5A&PID_0E07&MI_00' /f >/dev/null 2>&1
    cp -f "$bridge" "$WINEPREFIX/drive_c/windows/system32/cfgmgr32.dll" || return 1
    # The server must start under the bed, so that winebus sees its devices.
    kmx_wine_stop
}
# Everything Wine starts under a bed runs with SIGHUP ignored (nohup; Wine keeps the disposition):
# the bed's node is a pty, which becomes the controlling terminal of winebus's winedevice.exe (a
# session leader) when it opens the node, and the pty's hangup at an unplug would end that
# process with SIGHUP, and with it every HID device of the Wine server. A real hidraw node is no
# terminal. The Wine server started under a bed goes with it.
end_wine_server() {
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
}
if [[ $hidraw_ok -eq 1 && $linux_ok -eq 1 ]]; then
    if hidraw_prefix >"$build/hidraw-prefix.log" 2>&1; then
        # Through the window, as the Linux program's runs over the bed: a whole update byte-equal,
        # the controller pulled mid-slices (Failed, then a start again completes), and one plugged
        # only on the not-recognized screen, which turns Ready by itself and completes.
        rm -rf "$build/hidraw-bed"
        hidraw_runs='OverHidraw.WholeUpdateEndsCompleteWithEverySegmentByteEqual'
        hidraw_runs+=':OverHidraw.PulledMidSlicesEndsFailedThenAStartAgainCompletes'
        hidraw_runs+=':OverHidraw.PluggedAfterNotRecognizedTurnsReadyAndCompletes'
        run_gtest "the shipped hidgate.dll over the hidraw testbed" "$build/hidraw-e2e.wine.log" \
            "$hidbed" --quiet --state "$build/hidraw-bed" -- \
            nohup env KMX_TEST_PROGRAM="$exe" KMX_TEST_HIDGATE="$build/hidgate/hidapi/hidgate.dll" \
                KMX_E2E_RUNS="$build/e2e-runs-hidraw" LC_ALL=C.UTF-8 "$hidraw_tests" --gtest_filter="$hidraw_runs"
        end_wine_server

        # Figures, not tests: whole 256 KiB transfers through the program's path with the shipped
        # hidgate.dll over the bed, and beside the emulated one; each controller answers at once
        # and ends at its first finish poll. A transfer that fails is a failure of the stack. One
        # transfer of each kind over the bed (some 20 s each under Wine), the best of three beside
        # the emulated one.
        phase "figures: the device stack under Wine"
        bench_exe="$build/bench/device/bench_device_stack.exe"
        figures="$build/hidraw-figures"
        rm -rf "$figures" && mkdir -p "$figures/real" "$figures/emulated"
        printf 'answer_delay_ms 0\npending_finish_polls 0\n' >"$figures/controller.txt"
        cp "$bench_exe" "$build/hidgate/hidapi/hidgate.dll" "$figures/real/"
        cp "$bench_exe" "$build/bin/hidgate.dll" "$figures/emulated/"
        cp "$figures/controller.txt" "$figures/emulated/hidgate-scenario.txt"
        for kind in real emulated; do
            if [[ $kind == real ]]; then
                (cd "$figures/real" && timeout 600 "$hidbed" --quiet --state "$figures/bed" \
                    --plug "q7 scenario=$figures/controller.txt" -- nohup wine ./bench_device_stack.exe 1) >"$figures/real.log" 2>&1
            else
                (cd "$figures/emulated" && timeout 600 wine ./bench_device_stack.exe 3) >"$figures/emulated.log" 2>&1
            fi
            bench_rc=$?
            end_wine_server
            if [[ $bench_rc -eq 0 && $(tr -d '\r' <"$figures/$kind.log" | grep -c '^(b) ') -eq 1 ]]; then
                tr -d '\r' <"$figures/$kind.log" | grep -E '^(package|\(a\)|\(b\))' | sed "s/^/windows: $kind hidgate.dll: /"
            else
                fail "bench_device_stack with the $kind hidgate.dll (exit code $bench_rc)"
                tr -d '\r' <"$figures/$kind.log" | tail -n 10
            fi
        done
    else
        tail -n 20 "$build/hidraw-prefix.log"
        fail "the Wine prefix for the hidraw runs"
    fi
fi
phase "done"

finish
