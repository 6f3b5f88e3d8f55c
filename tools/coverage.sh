#!/usr/bin/env bash
# Usage: tools/coverage.sh prepare|report SOURCE BUILD DATA
# The two ends of a coverage run in BUILD, a build configured with
# PATHTRACE_COVERAGE. The tests run with GCOV_PREFIX=DATA, so each process
# writes its counts to DATA followed by the object's absolute path, in a
# tree outside the build that every user may reach.
#
# prepare: lays out that tree afresh, with an empty data file of mode 0666
#   for every instrumented object, so that a program that runs as another
#   user (user 65534 under setpriv, or after the fault library's switch)
#   can merge its counts into it and never has to make a directory.
# report:  copies the counts next to the objects and writes the line and
#   branch report of resolve/, mapped_path/ and trace_flags/ to
#   BUILD/report/: index.html (with a page per source), lines.txt,
#   branches.txt and summary.txt.
set -euo pipefail
step=$1 source=$2 build=$3 data=$4
tree=$data$build
umask 022

case $step in
prepare)
    # The tree sits in a directory that others may write: take it only as
    # a real directory of our own.
    if [ -e "$data" ] && { [ -L "$data" ] || [ ! -d "$data" ] || [ ! -O "$data" ]; }; then
        echo "$data is not a directory of this user's" >&2
        exit 1
    fi
    mkdir -p "$data"
    rm -rf "$tree"
    find "$build" -name '*.gcno' -print0 | while IFS= read -r -d '' gcno; do
        gcda=$data${gcno%.gcno}.gcda
        mkdir -p "${gcda%/*}"
        : >"$gcda"
        chmod 0666 "$gcda"
    done
    ;;
report)
    [ -d "$tree" ] || { echo "no counts in $tree: run the tests first" >&2; exit 1; }
    # Counts left by the build's own runs (test discovery) are not the tests'.
    find "$build" -name '*.gcda' -delete
    (cd "$tree" && find . -name '*.gcda' -size +0 -print0) | while IFS= read -r -d '' gcda; do
        cp "$tree/$gcda" "$build/$gcda"
    done
    out=$build/report
    rm -rf "$out"
    mkdir -p "$out"
    cd "$source"
    rooms=(--filter resolve/ --filter mapped_path/ --filter trace_flags/)
    gcovr -r "$source" "${rooms[@]}" --exclude-unreachable-branches -j 4 \
        --json "$out/coverage.json" "$build" >/dev/null
    report=(-r "$source" "${rooms[@]}" -a "$out/coverage.json")
    gcovr "${report[@]}" --txt "$out/lines.txt"
    gcovr "${report[@]}" -b --txt "$out/branches.txt"
    gcovr "${report[@]}" --html-details "$out/index.html" --html-title "pathtrace coverage" \
        -s >"$out/summary.txt"
    cat "$out/summary.txt"
    echo "coverage report: $out/index.html"
    ;;
*)
    echo "usage: $0 prepare|report SOURCE BUILD DATA" >&2
    exit 2
    ;;
esac
