# Sourced by the test scripts: which tests a run skipped, and whether each may.
#
# A skipped test is not a passed one: the scripts count skips apart, and a run fails when a test
# skips that tests/allowed-skips.txt does not name for that stage (each entry gives its reason).
#
#   skipped_in_ctest_log LOG [KINDS]
#                               the tests ctest did not run, one a line: skipped or disabled, or
#                               the KINDS given (a regular expression: Skipped, Disabled)
#   ctest_counts LOG            prints "PASSED FAILED SKIPPED" of a ctest run (fails when the log
#                               has no summary)
#   skipped_in_gtest_log LOG    the tests a GoogleTest program skipped, one a line
#   check_skips STAGE           reads names on stdin, prints each skip with its verdict, and
#                               prints the number of skips the list does not allow
#
# KMX_ALLOWED_SKIPS names another list (the scripts' own test uses it).

kmx_allowed_skips="${KMX_ALLOWED_SKIPS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/allowed-skips.txt}"

# ctest ends a run that skipped anything with
#   The following tests did not run:
#   <tab>  12 - Suite.Test (Skipped)
#   <tab>  14 - Other.Test (Disabled)
# (a skipped test counts in ctest's total, a disabled one does not).
skipped_in_ctest_log() {
    sed -n '/^The following tests did not run:/,/^$/p' "$1" \
        | sed -nE "s/^[[:space:]]+[0-9]+ - (.+) \\((${2:-Skipped|Disabled})\\)[[:space:]]*\$/\\1/p"
}

# ctest's summary "NN% tests passed, F tests failed out of T" counts a skipped test in T and as
# not failed; here it is neither passed nor failed.
ctest_counts() {
    local line total bad
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
    [[ -n $line ]] || return 1
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    echo "$((total - bad - $(skipped_in_ctest_log "$1" Skipped | grep -c .))) $bad $(skipped_in_ctest_log "$1" | grep -c .)"
}

# GoogleTest prints "[  SKIPPED ] Suite.Test (N ms)" as each skipped test ends.
skipped_in_gtest_log() {
    sed -nE 's/^\[  SKIPPED \] ([^ ]+) \([0-9]+ ms\)[[:space:]]*$/\1/p' "$1"
}

# skip_reason NAME STAGE: prints the list's reason when NAME may skip in STAGE; fails otherwise.
# A line of the list: NAME-PATTERN STAGES WHEN REASON..., where STAGES is a comma list of stage
# names (or *) and WHEN is "always" or "non-root" (allowed only in a run that is not root's).
skip_reason() {
    local name=$1 stage=$2 pattern stages when reason
    [[ -r $kmx_allowed_skips ]] || return 1
    while read -r pattern stages when reason; do
        [[ -z $pattern || $pattern == \#* ]] && continue
        # shellcheck disable=SC2053  # the pattern is a glob on purpose
        [[ $name == $pattern ]] || continue
        [[ $stages == "*" || ",$stages," == *",$stage,"* ]] || continue
        case $when in
            always) ;;
            non-root) [[ $(id -u) -ne 0 ]] || continue ;;
            *) continue ;;
        esac
        echo "$reason"
        return 0
    done <"$kmx_allowed_skips"
    return 1
}

check_skips() {
    local stage=$1 name reason bad=0
    while IFS= read -r name; do
        [[ -z $name ]] && continue
        if reason=$(skip_reason "$name" "$stage"); then
            echo "$stage: skipped $name (allowed: $reason)" >&2
        else
            echo "$stage: skipped $name, which tests/allowed-skips.txt does not allow here" >&2
            bad=$((bad + 1))
        fi
    done
    echo "$bad"
}
