#!/usr/bin/env bash
# Tests what scripts/package.sh made, the way each file is used: installed, started, removed.
#
#   scripts/test-packages.sh [DIST_DIR] [LINUX_TREE] [WORK_DIR]
#       (defaults: dist, build/release, build/package-tests)
#
#   .deb     lintian; the file list; installed into a throw-away root with dpkg (the host's
#            package database copied there, so the dependencies are checked against what is
#            installed); the maintainer scripts' udev reload; the installed program started by
#            name through its link from another folder; removal leaves none of its files
#   installer (Wine, a fresh prefix)  silent install into a chosen folder, the Start-menu entry,
#            the installed program started; the uninstaller removes every file it installed
#   ZIP      the file list; unpacked and the program started
#
# The emulator editions must reach Ready with the versions of the emulated controller (1.05) and
# of their sample package (1.10). The real editions, with the sample package copied where a user
# puts the real one, must read it and wait for a controller (there is none here).
# The program is driven by the Linux tree's packaged_program_tests (built here when missing).
# Ends with the line "packages: N passed, N failed"; exits non-zero on any failure.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
dist=$(realpath -m "${1:-$repo/dist}")
linux=$(realpath -m "${2:-$repo/build/release}")
work=$(realpath -m "${3:-$repo/build/package-tests}")
version=$(sed -n 's/^set(KMX_VERSION \([0-9.]*\))/\1/p' "$repo/cmake/Version.cmake")
exe_version=$(sed -n 's/^set(KMX_EXECUTABLE_VERSION \([0-9.]*\))/\1/p' "$repo/cmake/Version.cmake")

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "packages: PASS $*"; }
fail() { failed=$((failed + 1)); echo "packages: FAIL $*"; }
check() {  # description command...: one result
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
    echo "packages: $passed passed, $failed failed"
    [[ $failed -eq 0 ]]
    exit $?
}

# A fresh work folder (never a path that depends on a cd).
case "$work" in
    /*/*) rm -rf -- "$work" ;;
    *) echo "test-packages: refusing to empty '$work'" >&2; exit 2 ;;
esac
mkdir -p "$work"

# --- the program driver -----------------------------------------------------------------------
if [[ -f "$linux/CMakeCache.txt" ]]; then
    # (configured again first: a tree configured before the target existed does not know it)
    cmake "$linux" >"$work/driver-build.log" 2>&1 \
        && cmake --build "$linux" -j2 --target packaged_program_tests >>"$work/driver-build.log" 2>&1
else
    "$repo/scripts/build.sh" "$linux" --target packaged_program_tests -- --preset release \
        >"$work/driver-build.log" 2>&1
fi
driver="$linux/tests/e2e/packaged_program_tests"
if [[ ! -x "$driver" ]]; then
    tail -n 30 "$work/driver-build.log"
    fail "packaged_program_tests did not build in $linux"
    finish
fi
sample="$linux/bin/KMX-Q7_UP.upd"

# run_program LABEL FILTER PROGRAM [env...]: starts the installed program through the driver.
run_program() {
    local label=$1 filter=$2 program=$3
    shift 3
    local log="$work/$(tr -c 'A-Za-z0-9\n' '-' <<<"$label").log"
    if env "$@" KMX_INSTALLED_PROGRAM="$program" KMX_E2E_RUNS="$work/runs" \
            timeout 300 "$driver" --gtest_filter="PackagedProgram.$filter" --gtest_color=no >"$log" 2>&1 \
       && grep -q '^\[  PASSED  \] 1 test' "$log"; then
        pass "$label"
    else
        fail "$label (see $log)"
        grep -E 'Failure|error|FAILED|\(it shows|ended' "$log" | head -n 8
    fi
}

# One X display for the program windows, ours alone; Wine on it too.
# shellcheck source=windows/wine-env.sh
source "$here/windows/wine-env.sh"
trap kmx_env_cleanup EXIT
if ! kmx_xvfb_start; then fail "Xvfb"; finish; fi

# --- Debian packages ----------------------------------------------------------------------------
deb_files() {  # the package's paths, one a line, without the leading "."
    dpkg-deb -c "$1" | awk '{ print $6 }' | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/*$' | sort
}

# expected_files NAME EDITION
expected_files() {
    local n=$1 d=/usr/lib/$1
    printf '%s\n' /usr /usr/bin "/usr/bin/$n" /usr/lib "$d" "$d/KMXUpdateProgram" "$d/libhidgate.so" \
        /usr/share /usr/share/applications "/usr/share/applications/$n.desktop" \
        /usr/share/doc "/usr/share/doc/$n" "/usr/share/doc/$n/README.md" "/usr/share/doc/$n/copyright" \
        "/usr/share/doc/$n/changelog.gz" /usr/share/man /usr/share/man/man1 "/usr/share/man/man1/$n.1.gz"
    if [[ $2 == emulator ]]; then
        echo "$d/KMX-Q7_UP.upd"
    else
        printf '%s\n' /usr/share/man/man1/kmx-devices.1.gz /usr/share/man/man1/kmx-package.1.gz
        printf '%s\n' /usr/bin/kmx-devices /usr/bin/kmx-package /usr/lib/udev /usr/lib/udev/rules.d \
            /usr/lib/udev/rules.d/70-kmx-q7.rules "/usr/share/doc/$n/hidgate-devices.txt"
    fi
}

test_deb() {  # NAME EDITION
    local name=$1 edition=$2
    local deb="$dist/${name}_${version}_amd64.deb"
    if [[ ! -f "$deb" ]]; then fail "missing $deb"; return; fi

    lintian --fail-on error "$deb" >"$work/$name.lintian.log" 2>&1
    local lrc=$?
    if [[ $lrc -eq 0 ]] && ! grep -q '^E:' "$work/$name.lintian.log"; then
        pass "$name: lintian reports no error"
    else
        fail "$name: lintian: $(grep '^E:' "$work/$name.lintian.log" | paste -sd ';' -)"
    fi

    if diff <(expected_files "$name" "$edition" | sort) <(deb_files "$deb") >"$work/$name.files.diff"; then
        pass "$name: file list"
    else
        fail "$name: file list differs: $(paste -sd ' ' "$work/$name.files.diff")"
    fi
    check "$name: the link points to the program beside its hidgate" \
        test "$(dpkg-deb -c "$deb" | awk -v l="./usr/bin/$name" '$6 == l { print $8 }')" = "../lib/$name/KMXUpdateProgram"
    check "$name: the menu entry starts the installed program" \
        grep -qx "Exec=\"/usr/lib/$name/KMXUpdateProgram\"" <(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/applications/$name.desktop")

    # A throw-away root whose package database is the host's: dpkg checks the computed
    # dependencies against what this machine has installed, as apt would.
    local root="$work/root-$name"
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
    cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
    : >"$root/var/lib/dpkg/available"
    # The maintainer scripts run outside the root: CPack's own ones call ldconfig, which must not
    # rewrite this machine's cache (nor fail for a user who may not).
    local stubs="$work/stubs"
    mkdir -p "$stubs"
    printf '#!/bin/sh\nexit 0\n' >"$stubs/ldconfig"
    chmod +x "$stubs/ldconfig"
    local dpkg=(env PATH="$stubs:$PATH" dpkg --root="$root" --force-script-chrootless --force-not-root
                --log=/dev/null)
    if "${dpkg[@]}" -i "$deb" >"$work/$name.install.log" 2>&1; then
        pass "$name: installs (dependencies satisfied)"
    else
        fail "$name: dpkg -i: $(grep -v 'files list file' "$work/$name.install.log" | tail -n 5 | paste -sd ';' -)"
        return
    fi

    if [[ $edition == real ]]; then
        # The maintainer scripts reload udev's rules on a real system, and leave a root that is
        # not the running system alone.
        local fake="$work/fake-udevadm"
        mkdir -p "$fake"
        printf '#!/bin/sh\necho "$*" >>"%s"\n' "$fake/calls" >"$fake/udevadm"
        chmod +x "$fake/udevadm"
        local info="$root/var/lib/dpkg/info"
        rm -f "$fake/calls"
        env PATH="$fake:$PATH" DPKG_ROOT= sh "$info/$name.postinst" configure \
            && env PATH="$fake:$PATH" DPKG_ROOT= sh "$info/$name.postrm" remove
        check "$name: maintainer scripts reload udev's rules on install and removal" \
            test "$(grep -c 'control --reload-rules' "$fake/calls" 2>/dev/null)" = 2
        rm -f "$fake/calls"
        env PATH="$fake:$PATH" DPKG_ROOT="$root" sh "$info/$name.postinst" configure
        check "$name: ... and leave udev alone when installing into another root" test ! -e "$fake/calls"

        check "$name: kmx-devices prints the built-in table" \
            grep -qi '^0x3f5a' <("$root/usr/bin/kmx-devices" --table "$work/no-such-table" table 2>&1)
        # Where README tells the user to put the real package.
        cp "$sample" "$root/usr/lib/$name/KMX-Q7_UP.upd"
        run_program "$name: started by name from another folder, reads its package, waits for the controller" \
            RealEditionReadsThePackageAndWaitsForTheController "$name" PATH="$root/usr/bin:$PATH"
        rm -f "$root/usr/lib/$name/KMX-Q7_UP.upd"
    else
        run_program "$name: started by name from another folder, reaches Ready with both versions" \
            ReachesReadyWithTheEmulatedController "$name" PATH="$root/usr/bin:$PATH"
    fi

    if "${dpkg[@]}" --purge "$name" >"$work/$name.remove.log" 2>&1 \
       && [[ -z "$(find "$root" -path "$root/var" -prune -o ! -type d -print)" ]]; then
        pass "$name: removal leaves none of its files"
    else
        fail "$name: removal: $(find "$root" -path "$root/var" -prune -o ! -type d -print | head -n 5 | paste -sd ' ' -)"
    fi
}

if command -v dpkg-deb >/dev/null && command -v lintian >/dev/null; then
    test_deb kmxupdateprogram real
    test_deb kmxupdateprogram-emulator emulator
else
    fail "dpkg-deb or lintian is not installed"
fi

# --- Windows: ZIPs and installers under Wine ------------------------------------------------------
# A fresh prefix, as on a machine that never had the program.
if ! kmx_wine_start "$work"; then fail "Wine prefix"; finish; fi
drive="$WINEPREFIX/drive_c"

zip_list() { unzip -Z1 "$1" | grep -v '/$' | sort; }

# keeps_record_and_manifest EXE: the Windows tree's own checks of the built program
# (tests/windows/check-program-file.sh), on a copy that has been stripped and packed since.
keeps_record_and_manifest() {
    local checker="$repo/tests/windows/check-program-file.sh" out
    out=$(bash "$checker" version "$1" "$exe_version" && bash "$checker" manifest "$1" asInvoker) \
        || { echo "$out"; return 1; }
}

test_zip() {  # FILE-NAME EDITION
    local zip="$dist/$1-$version-windows-x64.zip" top="$1-$version-windows-x64"
    if [[ ! -f "$zip" ]]; then fail "missing $zip"; return; fi
    local expected=("$top/KMXUpdateProgram.exe" "$top/README.txt" "$top/hidgate.dll")
    [[ $2 == emulator ]] && expected+=("$top/KMX-Q7_UP.upd")
    check "$1 ZIP: file list" diff <(printf '%s\n' "${expected[@]}" | sort) <(zip_list "$zip")
    # The program's own version record and manifest, as the build made them.
    local exe="$work/$1.exe"
    unzip -p "$zip" "$top/KMXUpdateProgram.exe" >"$exe"
    check "$1 ZIP: the program keeps its version record $exe_version and asInvoker manifest" \
        keeps_record_and_manifest "$exe"
    check "$1 ZIP: the read-me says where the update package goes" \
        grep -q 'KMX-Q7_UP.upd' <(unzip -p "$zip" "$top/README.txt")
    local to="$drive/unzipped"
    mkdir -p "$to"
    unzip -q -o "$zip" -d "$to"
    if [[ $2 == emulator ]]; then
        run_program "$1 ZIP: unpacked, started under Wine, reaches Ready with both versions" \
            ReachesReadyWithTheEmulatedController "$to/$top/KMXUpdateProgram.exe"
    else
        cp "$sample" "$to/$top/KMX-Q7_UP.upd"
        run_program "$1 ZIP: unpacked, started under Wine, reads its package and waits for the controller" \
            RealEditionReadsThePackageAndWaitsForTheController "$to/$top/KMXUpdateProgram.exe"
    fi
}

# Files below drive_c, one a line, without the folders and the temporary ones.
snapshot() { find "$drive" ! -type d ! -path "*/Temp/*" ! -path "*/temp/*" | sort; }

test_installer() {  # FILE-NAME EDITION TITLE
    local setup="$dist/$1-$version-windows-x64.exe" edition=$2 title=$3
    if [[ ! -f "$setup" ]]; then fail "missing $setup"; return; fi
    check "$1 installer: a 64-bit Windows program" grep -q 'PE32+ executable' <(file "$setup")

    local folder="KMX-$edition" before="$work/$1.before" installed="$work/$1.installed"
    snapshot >"$before"
    # /D must come last and unquoted, even with blanks in the path.
    if timeout 120 wine "$setup" /S "/D=C:\\$folder" >"$work/$1.setup.log" 2>&1; then
        pass "$1 installer: silent install exits 0"
    else
        fail "$1 installer: silent install failed"
        return
    fi
    comm -13 "$before" <(snapshot) >"$installed"
    local dir="$drive/$folder" f
    local expected=(KMXUpdateProgram.exe hidgate.dll README.txt Uninstall.exe)
    [[ $edition == emulator ]] && expected+=(KMX-Q7_UP.upd)
    local missing=""
    for f in "${expected[@]}"; do [[ -f "$dir/$f" ]] || missing+=" $f"; done
    check "$1 installer: installed into the chosen folder${missing:+ (missing:$missing)}" test -z "$missing"
    check "$1 installer: Start-menu entry" grep -qF "Start Menu/Programs/$title/$title.lnk" "$installed"
    # Settings, Apps lists what this key names; per machine here (Wine's user is an administrator).
    local key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$title"
    check "$1 installer: registered for removal in the system's list of programs" \
        wine reg query "$key" /v UninstallString >/dev/null 2>&1
    check "$1 installer: the installed program is this build's" cmp -s "$dir/KMXUpdateProgram.exe" \
        <(unzip -p "$dist/$1-$version-windows-x64.zip" "$1-$version-windows-x64/KMXUpdateProgram.exe")

    if [[ $edition == emulator ]]; then
        run_program "$1 installer: the installed program under Wine reaches Ready with both versions" \
            ReachesReadyWithTheEmulatedController "$dir/KMXUpdateProgram.exe"
    else
        cp "$sample" "$dir/KMX-Q7_UP.upd"
        run_program "$1 installer: the installed program under Wine reads its package and waits for the controller" \
            RealEditionReadsThePackageAndWaitsForTheController "$dir/KMXUpdateProgram.exe"
        rm -f "$dir/KMX-Q7_UP.upd"
    fi

    # The uninstaller copies itself away and returns at once: wait for its work.
    timeout 120 wine "C:\\$folder\\Uninstall.exe" /S >"$work/$1.uninstall.log" 2>&1
    local left i
    for i in $(seq 1 120); do
        left=$(while read -r f; do [[ -e "$f" ]] && echo "$f"; done <"$installed")
        [[ -z "$left" && ! -e "$dir" ]] && ! wine reg query "$key" >/dev/null 2>&1 && break
        sleep 0.5
    done
    if [[ -z "$left" && ! -e "$dir" ]] && ! wine reg query "$key" >/dev/null 2>&1; then
        pass "$1 installer: the uninstaller removes every file it installed ($(wc -l <"$installed") files), the folder and its registration"
    else
        fail "$1 installer: left after uninstalling: $(echo "$left" | head -n 5 | paste -sd ' ' -) $([[ -e $dir ]] && echo "$dir") $(wine reg query "$key" >/dev/null 2>&1 && echo "$key")"
    fi
}

test_zip KMXUpdateProgram real
test_zip KMXUpdateProgram-emulator emulator
test_installer KMXUpdateProgram real "KMXUpdateProgram"
test_installer KMXUpdateProgram-emulator emulator "KMXUpdateProgram (emulated controller)"

finish
