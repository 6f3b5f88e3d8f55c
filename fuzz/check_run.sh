#!/usr/bin/env bash
# Usage: fuzz/check_run.sh [BUILD]
# The self-test of run.sh, on the fuzz build BUILD (default build/fuzz/fuzz):
# in scratch copies of it, run.sh must pass where the targets and the list
# agree, having run both campaigns (seeds and empty corpus) of each, and
# fail where a target that the build lists is missing from its run, where
# it ran a target that the build does not list (a binary left by an older
# build), and where a target overflows (the build's planted_overflow in the
# place of fuzz_tTflag), with libFuzzer's report and the input kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/fuzz/fuzz}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# fake NAME LIST TARGET=BINARY...: a fuzz build in $scratch/NAME/fuzz that
# lists LIST (names split by blanks) and holds each TARGET as a link to
# BINARY of the real build.
fake() {
    local dir=$scratch/$1/fuzz entry
    mkdir -p "$dir"
    tr ' ' '\n' <<<"$2" >"$dir/fuzz-targets.txt"
    shift 2
    for entry in "$@"; do
        ln -s "$build/${entry#*=}" "$dir/${entry%%=*}"
    done
}

# run NAME: run.sh for 2 s a target on the fake build NAME, its output in
# $out and its status in $status.
run() {
    status=0
    out=$(PATHTRACE_FUZZ_BUILD=$scratch/$1/fuzz "$here/run.sh" 2 2>&1) || status=$?
}

fail() {
    echo "FAIL: $1; run.sh exited with $status and said:"
    printf '%s\n' "$out" | sed 's/^/    /'
    failed=1
}

# expect STATUS [WHAT PATTERN]...: the last run exited with STATUS, and its
# output holds each PATTERN.
expect() {
    [ "$status" -eq "$1" ] || fail "the status is not $1"
    shift
    while [ $# -gt 0 ]; do
        grep -q -- "$2" <<<"$out" || fail "$1"
        shift 2
    done
}

fake sound fuzz_tTflag fuzz_tTflag=fuzz_tTflag
run sound
expect 0 "the campaign on the seeds did not run" '^fuzz_tTflag (seeds): [0-9]* runs, no finding$' \
    "the campaign from an empty corpus did not run" '^fuzz_tTflag (empty): [0-9]* runs, no finding$' \
    "the targets run are not said" '^every target ran: fuzz_tTflag$'

fake stale fuzz_tTflag fuzz_tTflag=fuzz_tTflag fuzz_tTflag_old=fuzz_tTflag
run stale
expect 1 "fuzz_tTflag_old is run and not listed, which run.sh does not say" \
    "^fuzz_tTflag_old: run, but not listed in $scratch/stale/fuzz/fuzz-targets.txt\$"

fake missing "fuzz_tTflag fuzz_gone" fuzz_tTflag=fuzz_tTflag
run missing
expect 1 "fuzz_gone is listed and was not run, which run.sh does not say" '^fuzz_gone: not run$'

fake overflow fuzz_tTflag fuzz_tTflag=planted/planted_overflow
run overflow
expect 1 "the overflow is not reported" '^SUMMARY: AddressSanitizer: heap-buffer-overflow' \
    "no input is kept" "the input is kept in $scratch/overflow/findings/fuzz_tTflag-seeds/"
[ "$failed" -ne 0 ] || echo "run.sh runs both campaigns, and fails where the targets run and those listed differ, and where one overflows"
exit "$failed"
