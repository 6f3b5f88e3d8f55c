#!/bin/sh
# Usage: check_changed_blank.sh CHECK_EXAMPLES
# Runs CHECK_EXAMPLES on documents of one example each, whose output is
# shown with one blank changed in each way that a comparison blind to
# blanks would let through: in "a b", a blank doubled, added at the end or
# turned into a tab, and the trailing newline lost or doubled (as a
# comparison of $(cat ...) would miss). Passes when each run fails and
# shows the difference as the diff of expected and actual; shown as
# printed, the example must pass.
set -eu
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
tab=$(printf '\t')

# example COMMAND SHOWN [DIFF_LINE...]: the document of "$ COMMAND" shown as
# printing SHOWN must pass where no DIFF_LINE is given, and otherwise fail
# with a diff of expected and actual that holds each DIFF_LINE.
example() {
    command=$1
    shown=$2
    shift 2
    cat >"$scratch/doc.md" <<DOC
    \$ $command
    $shown
DOC
    status=0
    sh "$check" "$scratch/doc.md" >"$scratch/out" 2>&1 || status=$?
    if [ $# -eq 0 ]; then
        [ $status -eq 0 ] && return
        printf '$ %s, shown as printed: status %s, and:\n' "$command" "$status"
    else
        missing=
        for line in '--- expected' '+++ actual' "$@"; do
            grep -qxF -- "$line" "$scratch/out" || missing="$missing '$line'"
        done
        [ $status -ne 0 ] && [ -z "$missing" ] && return
        printf '$ %s, shown as %s: status %s, and no diff line%s:\n' "$command" "'$shown'" "$status" "$missing"
    fi
    cat "$scratch/out"
    failed=1
}

example "echo 'a b'" 'a b'
example "echo 'a b'" 'a  b' '-a  b' '+a b'
example "echo 'a b'" 'a b ' '-a b ' '+a b'
example "echo 'a b'" "a${tab}b" "-a${tab}b" '+a b'
example "printf 'a b'" 'a b' '-a b' '+a b' '\ No newline at end of file'
example "printf 'a b\\n\\n'" 'a b' '+'
[ $failed -eq 0 ] && echo "a blank doubled, added or turned into a tab, and a newline lost or added at the end fail, with their diff"
exit $failed
