#!/usr/bin/env bash
# Usage: fuzz/run.sh SECONDS [TARGET...]
# Runs each fuzz target (all of them when none is named) for SECONDS in two
# campaigns of SECONDS/2 each: one on a scratch copy of its seed corpus, one
# from an empty corpus. The seeds reach deep paths at once; an empty start
# makes the fuzzer find its own way there and also exercises the harness
# while libFuzzer is still discovering functions. Fails on the first
# finding, with the fuzzer's report; the input that found it is kept, with
# that report, in build/fuzz/findings/TARGET-CAMPAIGN/, and the command that
# replays it is printed. Fails too where the targets it ran are not those
# named, or, when none is named, not those that the fuzz build lists in
# fuzz-targets.txt beside them (check_run.sh is the self-test of both
# failures). Build first with:
# cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${PATHTRACE_FUZZ_BUILD:-$here/../build/fuzz/fuzz}

usage() {
    echo "usage: $0 SECONDS [TARGET...]  (SECONDS a whole number from 1)" >&2
    exit 2
}
if [ $# -lt 1 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
    usage
fi
seconds=$1
shift
if [ ! -d "$build" ]; then
    echo "$build: no fuzz build; make it with: cmake --preset fuzz && cmake --build --preset fuzz" >&2
    exit 2
fi
build=$(cd "$build" && pwd)
listed=$build/fuzz-targets.txt
if [ ! -f "$listed" ]; then
    echo "$listed: no list of the fuzz targets; build them with: cmake --build --preset fuzz" >&2
    exit 2
fi
# Findings outlive the run, beside the targets' build.
findings=$(dirname "$build")/findings
half=$((seconds / 2))
[ "$half" -ge 1 ] || half=1
targets=("$@")
# What the run must have run: the targets named, else every one listed.
if [ ${#targets[@]} -gt 0 ]; then
    expected=$(printf '%s\n' "${targets[@]}" | sort -u)
else
    expected=$(sort -u "$listed")
fi
if [ ${#targets[@]} -eq 0 ]; then
    for binary in "$build"/fuzz_*; do
        [ -x "$binary" ] && targets+=("$(basename "$binary")")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "$build: no fuzz targets; build them with: cmake --build --preset fuzz" >&2
    exit 2
fi
for target in "${targets[@]}"; do
    if [ ! -x "$build/$target" ]; then
        echo "$target: no such fuzz target in $build" >&2
        exit 2
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# campaign TARGET NAME [SEEDS]: SECONDS/2 of TARGET on a fresh corpus
# directory, started from SEEDS when given.
campaign() {
    local target=$1 name=$2
    shift 2
    local corpus=$scratch/$target-$name
    local log=$corpus.log
    local kept=$findings/$target-$name
    mkdir -p "$corpus" "$kept"
    if "$build/$target" -max_total_time="$half" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$kept/" "$corpus" "$@" >"$log" 2>&1; then
        echo "$target ($name): $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, no finding"
        # Only the campaign's own directory goes: runs of other targets at
        # once may be making theirs in findings/ meanwhile.
        rmdir "$kept" 2>/dev/null || true
        return
    fi
    echo "$target ($name): FINDING" >&2
    tail -n 60 "$log" >&2
    # libFuzzer names the input it wrote: "Test unit written to PATH".
    local input
    input=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
    if [ -n "$input" ] && [ -f "$input" ]; then
        cp "$log" "$input.log"
        echo "$target ($name): the input is kept in $input (the fuzzer's report in $input.log); replay it with:" >&2
        printf '    %q -timeout=10 %q\n' "$build/$target" "$input" >&2
    else
        local report
        report=$kept/$(date -u +%Y%m%dT%H%M%SZ).log
        cp "$log" "$report"
        echo "$target ($name): the fuzzer wrote no input; its report is kept in $report" >&2
    fi
    exit 1
}

ran=()
for target in "${targets[@]}"; do
    # Editions of one routine share its seeds: fb_realpath_plain and
    # fb_realpath_follow both start from corpus/fb_realpath.
    name=${target#fuzz_}
    seeds=$here/corpus/$name
    [ -d "$seeds" ] || seeds=$here/corpus/${name%_*}
    [ -d "$seeds" ] || { echo "$target: no seeds in $here/corpus/$name" >&2; exit 2; }
    campaign "$target" seeds "$seeds"
    campaign "$target" empty
    ran+=("$target")
done

# A target missing from the run, or one run that the build does not list (a
# binary left from an older build), fails it.
ran_names=$(printf '%s\n' "${ran[@]}" | sort -u)
difference=$(comm -23 <(echo "$expected") <(echo "$ran_names") | sed 's/$/: not run/'
    comm -13 <(echo "$expected") <(echo "$ran_names") | sed "s|\$|: run, but not listed in $listed|")
if [ -n "$difference" ]; then
    echo "$difference" >&2
    exit 1
fi
echo "every target ran: $(echo "$expected" | paste -s -d ' ' -)"
