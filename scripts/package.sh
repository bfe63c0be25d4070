#!/usr/bin/env bash
# Makes what people download, into dist/:
#   kmxupdateprogram_<version>_amd64.deb                    the real program (hidapi hidgate)
#   kmxupdateprogram-emulator_<version>_amd64.deb           the emulator edition
#   KMXUpdateProgram-<version>-windows-x64.zip / .exe       the real program for Windows: ZIP, installer
#   KMXUpdateProgram-emulator-<version>-windows-x64.zip / .exe
# each with a .sha256 beside it.
#
# Reuses the test script's trees when they are there (build/release, build/windows; another root
# with KMX_BUILD_ROOT) and builds only the targets that go into the packages when not.
# scripts/test-packages.sh installs, runs and removes each file.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${KMX_BUILD_ROOT:-$root/build}"
dist="${KMX_DIST_DIR:-$root/dist}"
linux="$out/release"
windows="$out/windows"
jobs="${KMX_JOBS:-$(nproc)}"

"$root/scripts/setup.sh"

echo "=== package: the Linux tree ($linux)"
# Both hidgate builds, the tools and the sample package come from the one emulator tree.
"$root/scripts/build.sh" "$linux" --target KMXUpdateProgram hidgate_emulator hidgate_hidapi \
    kmx-devices kmx-package kmx_sample_package hidgate_udev_rule -- --preset release >/dev/null

echo "=== package: the Windows tree ($windows)"
"$root/scripts/windows/build-mingw-deps.sh" "${KMX_MINGW_DEPS:-/opt/kmx-mingw-deps}" >/dev/null
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# The windows preset, as scripts/windows/build-and-test.sh configures it, so that both use one tree.
cmake -S "$root" -B "$windows" --preset windows \
    -DKMX_MINGW_DEPS="${KMX_MINGW_DEPS:-/opt/kmx-mingw-deps}" \
    -DJUCE_DIR="${KMX_JUCE_DIR:-/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5}" \
    "${launcher[@]}" >/dev/null
cmake --build "$windows" -j"$jobs" --target KMXUpdateProgram hidgate_emulator hidgate_hidapi >/dev/null

mkdir -p "$dist"
# Only this version's files: an older package left in dist/ could be taken for the new one.
find "$dist" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' -o -name '*-windows-x64.exe' -o -name '*.sha256' \) -delete

make_package() {  # system edition tree [cmake options...]
    local system=$1 edition=$2 tree=$3
    shift 3
    local dir="$out/package/$system-$edition"
    echo "=== package: $system, $edition edition"
    cmake -S "$root/packaging" -B "$dir" -DKMX_PACKAGE_SYSTEM="$system" -DKMX_EDITION="$edition" \
        -DKMX_TREE="$tree" -DKMX_DIST_DIR="$dist" "$@" >/dev/null
    (cd "$dir" && cpack --config CPackConfig.cmake >"$dir/cpack.log" 2>&1) || {
        tail -n 30 "$dir/cpack.log"
        return 1
    }
}

make_package linux real "$linux"
make_package linux emulator "$linux"
make_package windows real "$windows"
make_package windows emulator "$windows" -DKMX_SAMPLE_PACKAGE="$linux/bin/KMX-Q7_UP.upd"

echo "=== package: made in $dist"
ls -l "$dist" | grep -v '\.sha256$'
