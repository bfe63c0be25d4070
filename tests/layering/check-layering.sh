#!/usr/bin/env bash
# Checks what the static link of the area libraries cannot see:
#   - the areas and what each depends on are read from the kmx_area(<area> DEPENDS ...) lines of
#     src/CMakeLists.txt; every area's folder is there, and every folder of src/ is an area (a
#     folder the build does not know would otherwise pass unchecked);
#   - a file in src/<area> includes headers only of its own area and of the areas it depends on,
#     directly or through another area (a header-only include links fine, whatever the graph),
#     whether it names them as "area/...", <area/...> or by a relative path ("../app/...");
#   - only src/platform and hidgate/ know which system they run on (_WIN32, _WIN64,
#     JUCE_WINDOWS, JUCE_LINUX, JUCE_MAC, __linux__, __APPLE__), as far as the program's code, the
#     tools and the benchmarks go (a test may check one system's behaviour);
#   - a class's members are defined in the folder of the header declaring it
#     (found as "Class::member (" at the start of a definition, not of a call).
# Findings listed in allowed.txt beside this script are reported but pass.
#
#   check-layering.sh <source-root>
# Exits non-zero on any finding that is not allowed.
set -euo pipefail
root=$(cd "$1" && pwd)
allowed="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/allowed.txt"

findings=()

# --- the graph of the areas ---------------------------------------------------------------------
# Each kmx_area call (comments left out, a call may span lines) gives an area and the targets it
# links; the targets kmx_<area> are its dependencies, anything else (JUCE, hidgate's headers) is
# not an area.
areas=()
declare -A direct
if [[ -f $root/src/CMakeLists.txt ]]; then
    while read -r area deps; do
        [[ -n ${direct[$area]+x} ]] || areas+=("$area")
        direct[$area]+=" ${deps#DEPENDS}"
    done < <(sed 's/#.*//' "$root/src/CMakeLists.txt" | tr '\n' ' ' \
                 | grep -oE '(^|[^A-Za-z0-9_])kmx_area[[:space:]]*\([^)]*\)' \
                 | sed -E 's/.*kmx_area[[:space:]]*\([[:space:]]*//; s/[[:space:]]*\)$//; s/[[:space:]]+/ /g')
fi
(( ${#areas[@]} > 0 )) || findings+=("no kmx_area lines in src/CMakeLists.txt")

# reach[A]: " B C ... ", every area A depends on, directly or through others.
declare -A is_area reach
for area in "${areas[@]}"; do is_area[$area]=1; done
for area in "${areas[@]}"; do
    seen=" "
    todo=("$area")
    while (( ${#todo[@]} > 0 )); do
        current=${todo[0]}
        todo=("${todo[@]:1}")
        for target in ${direct[$current]:-}; do
            dep=${target#kmx_}
            [[ $target == kmx_* && -n ${is_area[$dep]+x} && $seen != *" $dep "* ]] || continue
            seen+="$dep "
            todo+=("$dep")
        done
    done
    reach[$area]=$seen
done

# --- the areas' folders ----------------------------------------------------------------------
for area in "${areas[@]}"; do
    [[ -d $root/src/$area ]] || findings+=("missing src/$area")
done
if [[ -d $root/src ]]; then
    while IFS= read -r -d '' dir; do
        name=${dir##*/}
        [[ -n ${is_area[$name]+x} ]] || findings+=("not an area: src/$name")
    done < <(find "$root/src" -mindepth 1 -maxdepth 1 -type d -print0)
fi

# --- includes of an area not depended on ------------------------------------------------------
# area_of FILE HEADER: the area a header as included names: its first folder ("ui/X.h", <ui/X.h>),
# or, for a path starting with ./ or ../, the area of src/ it resolves to from FILE's folder.
area_of() {
    local file=$1 header=$2 resolved
    if [[ $header == ./* || $header == ../* ]]; then
        resolved=$(realpath -m "$(dirname "$file")/$header")
        [[ $resolved == "$root"/src/*/* ]] || return 0
        resolved=${resolved#"$root"/src/}
        echo "${resolved%%/*}"
    elif [[ $header == */* ]]; then
        echo "${header%%/*}"
    fi
}

for area in "${areas[@]}"; do
    [[ -d $root/src/$area ]] || continue
    while IFS= read -r -d '' file; do
        rel=${file#"$root"/}
        while IFS= read -r header; do
            target=$(area_of "$file" "$header")
            [[ -n $target && -n ${is_area[$target]+x} && $target != "$area" ]] || continue
            if [[ ${reach[$area]} != *" $target "* ]]; then
                findings+=("include $rel $header ($area does not depend on $target)")
            fi
        done < <(grep -oE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]+"|<[^>]+>)' "$file" \
                     | sed -E 's/.*include[[:space:]]*["<]([^">]+)[">]$/\1/' | sort -u)
    done < <(find "$root/src/$area" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print0)
done

# --- the system's name outside the platform layer ---------------------------------------------
while IFS= read -r -d '' file; do
    rel=${file#"$root"/}
    [[ $rel == src/platform/* ]] && continue
    if grep -qE '\b(_WIN32|_WIN64|JUCE_WINDOWS|JUCE_LINUX|JUCE_MAC|__linux__|__APPLE__)\b' "$file"; then
        findings+=("system $rel")
    fi
done < <(find "$root/src" "$root/tools" "$root/bench" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print0)

# --- members defined outside their class's folder ---------------------------------------------
# The classes each area's headers declare (a definition: the name followed by "{", ":" or "final").
declare -A home
while IFS= read -r -d '' header; do
    rel=${header#"$root"/src/}
    area=${rel%%/*}
    while IFS= read -r name; do
        home[$name]=$area
    done < <(grep -ohE '^[[:space:]]*(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(final|:|\{|$)' "$header" \
                 | sed -E 's/^[[:space:]]*(class|struct)[[:space:]]+([A-Za-z_][A-Za-z0-9_]*).*/\2/')
done < <(find "$root/src" -type f -name '*.h' -print0)

# A definition line: an optional return type (no "(", "=" or "return"), then Class::member (,
# and not ending in ";" as a call does.
while IFS= read -r -d '' file; do
    rel=${file#"$root"/src/}
    area=${rel%%/*}
    while IFS= read -r name; do
        [[ -n ${home[$name]+x} ]] || continue
        if [[ ${home[$name]} != "$area" ]]; then
            findings+=("member src/$rel $name (declared in src/${home[$name]})")
        fi
    done < <(grep -E '^[[:space:]]*([A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&])?~?[A-Za-z_][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' "$file" \
                 | grep -vE ';[[:space:]]*$|^[[:space:]]*(return|else|case|delete|new|throw|co_return)[[:space:]]' \
                 | sed -E 's/^[[:space:]]*([A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&])?~?([A-Za-z_][A-Za-z0-9_]*)::~?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(.*/\2/' \
                 | sort -u)
done < <(find "$root/src" -type f -name '*.cpp' -print0)

# --- verdict ----------------------------------------------------------------------------------
known=()
[[ -f $allowed ]] && mapfile -t known < <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$allowed")

bad=0
for f in "${findings[@]}"; do
    ok=0
    for k in "${known[@]}"; do [[ $f == "$k" ]] && ok=1 && break; done
    if (( ok )); then
        echo "allowed for now: $f"
    else
        echo "LAYERING: $f"
        bad=$((bad + 1))
    fi
done
for k in "${known[@]}"; do
    seen=0
    for f in "${findings[@]}"; do [[ $f == "$k" ]] && seen=1 && break; done
    (( seen )) || echo "no longer found, take it out of allowed.txt: $k"
done

echo "layering: ${#findings[@]} finding(s), $bad not allowed"
(( bad == 0 ))
