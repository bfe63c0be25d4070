#!/usr/bin/env bash
# Shows that check-layering.sh fails on each kind of fault it looks for: in a small source tree
# that passes, each fault is planted alone, and the check must fail naming it.
#
#   plant-faults.sh
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check-layering.sh"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# A tree with every area and the build's graph of them (a comment's call is not read), an area
# included the three ways, one reached through another, and the system named where it may.
make_tree() {
    rm -rf -- "$work/tree"
    mkdir -p "$work/tree/tools" "$work/tree/bench"
    for area in platform text package device transfer ui app; do
        mkdir -p "$work/tree/src/$area"
        printf '#pragma once\nnamespace kmx { class %sThing {}; }\n' "$area" >"$work/tree/src/$area/${area^}Thing.h"
    done
    cat >"$work/tree/src/CMakeLists.txt" <<'CMAKE'
# kmx_area(ui DEPENDS kmx_transfer)
kmx_area(platform DEPENDS kmx_juce hidgate_headers)
kmx_area(text     DEPENDS kmx_platform)
kmx_area(package  DEPENDS kmx_platform)
kmx_area(device   DEPENDS kmx_platform hidgate_headers)
kmx_area(transfer DEPENDS kmx_package)
kmx_area(ui       DEPENDS kmx_text)
kmx_area(app
         DEPENDS kmx_ui kmx_transfer kmx_device)
CMAKE
    printf '#include "text/TextThing.h"\n#include <platform/PlatformThing.h>\n#include "../text/TextThing.h"\n#include "UiThing.h"\n' \
        >"$work/tree/src/ui/Uses.cpp"
    printf '#include "package/PackageThing.h"\n#include "ui/UiThing.h"\n' >"$work/tree/src/app/Uses.cpp"
    printf '#ifdef _WIN32\n#endif\n#if JUCE_LINUX || defined (__linux__)\n#endif\n' >"$work/tree/src/platform/Thing_posix.cpp"
}

bad=0
# expect_fails WHAT FINDING: the check fails and prints FINDING.
expect_fails() {
    local out
    if out=$(bash "$check" "$work/tree" 2>&1); then
        echo "FAIL: $1: the check passed"
        bad=$((bad + 1))
    elif ! grep -qF "LAYERING: $2" <<<"$out"; then
        echo "FAIL: $1: the check failed without \"$2\":"
        sed 's/^/    /' <<<"$out"
        bad=$((bad + 1))
    else
        echo "ok: $1"
    fi
}

make_tree
if bash "$check" "$work/tree" >"$work/clean.log" 2>&1; then
    echo "ok: the clean tree passes"
else
    echo "FAIL: the clean tree does not pass:"; cat "$work/clean.log"
    bad=$((bad + 1))
fi

make_tree; printf '#include "app/AppThing.h"\n' >>"$work/tree/src/ui/Uses.cpp"
expect_fails 'a higher area as "area/..."' "include src/ui/Uses.cpp app/AppThing.h"

make_tree; printf '#include <app/AppThing.h>\n' >>"$work/tree/src/ui/Uses.cpp"
expect_fails 'a higher area as <area/...>' "include src/ui/Uses.cpp app/AppThing.h"

make_tree; printf '#include "../app/AppThing.h"\n' >>"$work/tree/src/transfer/TransferThing.h"
expect_fails 'a higher area by a relative path' "include src/transfer/TransferThing.h ../app/AppThing.h"

make_tree; mkdir -p "$work/tree/src/device/inner"; printf '  #  include "../../ui/UiThing.h"\n' >"$work/tree/src/device/inner/Deep.cpp"
expect_fails 'a higher area by a relative path from a subfolder' "include src/device/inner/Deep.cpp ../../ui/UiThing.h"

# Below ui in a ranking of the areas, but not in ui's graph: kmx_ui does not link kmx_transfer.
make_tree; printf '#include "transfer/Reports.h"\n' >>"$work/tree/src/ui/Uses.cpp"
expect_fails 'an area not depended on' "include src/ui/Uses.cpp transfer/Reports.h (ui does not depend on transfer)"

make_tree; printf '#include "text/TextThing.h"\n' >>"$work/tree/src/package/PackageThing.h"
expect_fails 'a neighbouring area' "include src/package/PackageThing.h text/TextThing.h"

for name in _WIN32 _WIN64 JUCE_WINDOWS JUCE_LINUX JUCE_MAC __linux__ __APPLE__; do
    make_tree; printf '#if defined (%s)\n#endif\n' "$name" >>"$work/tree/src/ui/Uses.cpp"
    expect_fails "$name outside the platform layer" "system src/ui/Uses.cpp"
done

make_tree; printf 'int main() {\n#if JUCE_WINDOWS\n#endif\n}\n' >"$work/tree/tools/Tool.cpp"
expect_fails "the system named in a tool" "system tools/Tool.cpp"

make_tree; rm -rf -- "$work/tree/src/transfer"
expect_fails "a missing area folder" "missing src/transfer"

make_tree; mkdir -p "$work/tree/src/extra"
expect_fails "a folder of src/ that is no area" "not an area: src/extra"

make_tree; printf 'void UiThing::draw (int) {}\n' >"$work/tree/src/app/Defines.cpp"
printf '#pragma once\nclass UiThing {\n    void draw (int);\n};\n' >"$work/tree/src/ui/UiThing.h"
expect_fails "a member defined outside its class's folder" "member src/app/Defines.cpp UiThing (declared in src/ui)"

echo "layering plants: $bad failure(s)"
(( bad == 0 ))
