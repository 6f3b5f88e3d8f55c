#!/bin/sh
# Usage: check_changed_blank.sh CHECK_EXAMPLES
# Runs CHECK_EXAMPLES on a document of one example, "echo 'a b'", whose
# output is shown with one blank changed in each way that a comparison
# blind to blanks would let through, and passes when each run fails and
# shows the line as the diff of expected and actual; shown as printed, the
# example must pass.
set -eu
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
tab=$(printf '\t')
for shown in 'a b' 'a  b' 'a b ' "a${tab}b"; do
    cat >"$scratch/doc.md" <<DOC
    \$ echo 'a b'
    $shown
DOC
    status=0
    sh "$check" "$scratch/doc.md" >"$scratch/out" 2>&1 || status=$?
    if [ "$shown" = 'a b' ]; then
        [ $status -eq 0 ] && continue
        echo "shown as printed: status $status, and:"
    elif [ $status -ne 0 ] && grep -qxF -- '--- expected' "$scratch/out" &&
        grep -qxF -- '+++ actual' "$scratch/out" && grep -qxF -- "-$shown" "$scratch/out" &&
        grep -qxF -- '+a b' "$scratch/out"; then
        continue
    else
        echo "shown as '$shown': status $status, and no diff of it that reads expected, actual:"
    fi
    cat "$scratch/out"
    failed=1
done
[ $failed -eq 0 ] && echo "a blank doubled, added or turned into a tab fails, with its diff"
exit $failed
