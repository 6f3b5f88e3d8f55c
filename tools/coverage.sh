#!/usr/bin/env bash
# Usage: tools/coverage.sh prepare|report SOURCE BUILD DATA
# The two ends of a coverage run in BUILD, a build configured with
# PATHTRACE_COVERAGE, whose objects are compiled to write their counts into
# DATA (-fprofile-dir; a directory that mktemp made when the build was
# configured): the counts of an object go to DATA/ followed by the object's
# absolute path, each '/' turned into '#', and .gcda in place of .o.
#
# prepare: empties DATA and lays out in it an empty data file for every
#   instrumented object. Some runs end as user 65534 (under setpriv, or
#   after the fault library's switch): as root, the files belong to that
#   user, mode 0644, in a directory of root's that only root may write, so
#   that those runs can merge their counts and nobody else can, and user
#   65534 must be able to reach them, or prepare fails saying where it is
#   stopped.
# report:  copies the counts next to the objects and writes the line and
#   branch report of resolve/, mapped_path/ and trace_flags/ to
#   BUILD/report/: index.html (with a page per source), lines.txt,
#   branches.txt and summary.txt. It fails where one of those directories
#   has no counts at all: the measurement is then broken, whatever the
#   tests.
set -euo pipefail
step=$1 source=$2 build=$3 data=$4
# The user that tests switch to.
runner=65534
umask 022

# as_runner COMMAND...: runs COMMAND with every user ID of the runner's.
as_runner() {
    setpriv --reuid "$runner" --regid "$runner" --clear-groups -- "$@"
}

# counts_of GCNO: the data file in DATA of the object whose notes are GCNO.
counts_of() {
    local object=${1%.gcno}
    printf '%s/%s.gcda' "$data" "${object//\//#}"
}

case $step in
prepare)
    # DATA was made by mktemp when the build was configured. It is taken
    # only as a real directory of ours, emptied rather than made anew (its
    # name stands in the build's cache, so it is not for taking again), and
    # opened to be searched, never written, by others.
    if [ -L "$data" ] || [ ! -d "$data" ] || [ ! -O "$data" ]; then
        echo "$data is not a directory of this user's: configure the build again" >&2
        exit 1
    fi
    find "$data" -mindepth 1 -delete
    chmod 0755 "$data"
    owner=
    [ "$(id -u)" -ne 0 ] || owner=$runner:$runner
    laid=0
    while IFS= read -r -d '' gcno; do
        gcda=$(counts_of "$gcno")
        : >"$gcda"
        [ -z "$owner" ] || chown "$owner" "$gcda"
        laid=$((laid + 1))
    done < <(find "$build" -name '*.gcno' -print0)
    if [ "$laid" -eq 0 ]; then
        echo "no instrumented objects in $build: build it first" >&2
        exit 1
    fi
    # Only root runs tests as the runner; then the runner must reach the
    # files, or its runs would write no counts, and complain on stderr.
    if [ -n "$owner" ]; then
        first=$(find "$data" -name '*.gcda' -print -quit)
        if ! command -v setpriv >/dev/null; then
            echo "no setpriv, with which to check that user $runner can write $first" >&2
            exit 1
        fi
        if ! as_runner test -w "$first"; then
            dir=
            rest=${first#/}
            while [ -n "$rest" ]; do
                dir=$dir/${rest%%/*}
                if [ "$rest" != "${rest#*/}" ]; then rest=${rest#*/}; else rest=; fi
                [ -z "$rest" ] || as_runner test -x "$dir" || break
            done
            if [ "$dir" = "$first" ]; then
                why="it may not write it"
            else
                why="$dir is closed to it"
            fi
            echo "user $runner cannot write its counts to $first: $why ($(stat -c '%A %U' "$dir"))" >&2
            exit 1
        fi
    fi
    ;;
report)
    [ -d "$data" ] || { echo "no directory $data: configure the build again" >&2; exit 1; }
    # Counts left by the build's own runs (test discovery) are not the tests'.
    find "$build" -path "$data" -prune -o -name '*.gcda' -exec rm -f {} +
    while IFS= read -r -d '' gcno; do
        gcda=$(counts_of "$gcno")
        if [ -s "$gcda" ]; then
            cp "$gcda" "${gcno%.gcno}.gcda"
        fi
    done < <(find "$build" -name '*.gcno' -print0)
    # What gcov reads: counts beside the objects of each subsystem.
    for subsystem in resolve mapped_path trace_flags; do
        if [ -z "$(find "$build/$subsystem" -path "$data" -prune -o -name '*.gcda' -size +0 -print -quit)" ]; then
            echo "no counts of $subsystem/ were collected in $data: the measurement is broken" >&2
            exit 1
        fi
    done
    out=$build/report
    rm -rf "$out"
    mkdir -p "$out"
    cd "$source"
    subsystems=(--filter resolve/ --filter mapped_path/ --filter trace_flags/)
    # Where DATA lies in BUILD, its files are the copies' sources, not more counts.
    unseen=$(printf '%s' "$data" | sed 's/[][\\.*^$+?(){}|]/\\&/g')\$
    gcovr -r "$source" "${subsystems[@]}" --exclude-unreachable-branches -j 4 \
        --exclude-directories "$unseen" --json "$out/coverage.json" "$build" >/dev/null
    report=(-r "$source" "${subsystems[@]}" -a "$out/coverage.json")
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
