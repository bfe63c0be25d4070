#!/usr/bin/env bash
# One check of what the Windows build makes, read on the build machine (no Wine needed):
#
#   check-program-file.sh built FILE...                every FILE is there
#   check-program-file.sh gui EXE                      a 64-bit executable (PE32+, x86-64) for the
#                                                      Windows GUI subsystem, so no console opens
#   check-program-file.sh no-toolchain-dlls EXE        imports no DLL of the toolchain or of the
#                                                      image libraries: they are linked in statically
#   check-program-file.sh imports EXE DLL              imports DLL (the name Windows looks for)
#   check-program-file.sh version EXE VERSION          its version record's file and product
#                                                      version are VERSION
#   check-program-file.sh manifest EXE LEVEL           its manifest asks for the execution level LEVEL
#
# OBJDUMP names the MinGW objdump (default x86_64-w64-mingw32-objdump). Exits 0 when the check
# holds; otherwise says what was found and exits 1.
set -euo pipefail
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
check=$1
shift

fail() { echo "FAIL: $*"; exit 1; }

exe=${1:-}
if [[ $check != built ]]; then
    [[ -f $exe ]] || fail "no file $exe"
fi

# The DLLs a PE file imports, lower case, one a line.
imported_dlls() {
    "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'
}

case $check in
    built)
        missing=0
        for f in "$@"; do
            if [[ -f $f ]]; then echo "built: $f"; else echo "missing: $f"; missing=1; fi
        done
        (( missing == 0 )) || fail "a file is missing"
        ;;
    gui)
        header=$("$objdump" -p "$exe")
        grep -qE 'file format pei-x86-64$' <<<"$header" || fail "$exe is not a 64-bit x86 PE file"
        grep -qE '^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)' <<<"$header" || fail "$exe is not PE32+"
        subsystem=$(sed -nE 's/^Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+\((.*)\)$/\1/p' <<<"$header")
        [[ $subsystem == "Windows GUI" ]] || fail "$exe is for the subsystem \"$subsystem\", not Windows GUI"
        echo "$exe: PE32+ x86-64, Windows GUI"
        ;;
    no-toolchain-dlls)
        dlls=$(imported_dlls "$exe")
        toolchain=$(grep -E 'libstdc|libgcc|libwinpthread|zlib1|libpng|libjpeg' <<<"$dlls" || true)
        [[ -z $toolchain ]] || fail "$exe needs toolchain DLLs: $(paste -sd' ' - <<<"$toolchain")"
        echo "$exe imports: $(paste -sd' ' - <<<"$dlls")"
        ;;
    imports)
        dll=$(tr 'A-Z' 'a-z' <<<"$2")
        grep -qxF "$dll" <<<"$(imported_dlls "$exe")" || fail "$exe does not import $2"
        echo "$exe imports $2"
        ;;
    version)
        # The record's strings are UTF-16: each key is followed by its value.
        found=$(strings -el "$exe" | awk '$0 == "FileVersion" || $0 == "ProductVersion" { key = $0; next }
                                         key != "" { print key "=" $0; key = "" }')
        for key in FileVersion ProductVersion; do
            grep -qxF "$key=$2" <<<"$found" \
                || fail "$exe: $key is not $2 (the record holds: $(paste -sd' ' - <<<"$found"))"
        done
        echo "$exe: FileVersion and ProductVersion $2"
        ;;
    manifest)
        manifest=$(strings "$exe" | grep -E '<requestedExecutionLevel ' || true)
        [[ -n $manifest ]] || fail "$exe carries no manifest with an execution level"
        grep -qF "level=\"$2\"" <<<"$manifest" || fail "$exe: the manifest asks for $manifest"
        echo "$exe: $manifest"
        ;;
    *)
        fail "unknown check $check"
        ;;
esac
