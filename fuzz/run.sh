#!/usr/bin/env bash
# Usage: fuzz/run.sh SECONDS [TARGET...]
# Runs each fuzz target (all of them when none is named) for SECONDS in two
# campaigns of SECONDS/2 each: one on a scratch copy of its seed corpus, one
# from an empty corpus. The seeds reach deep paths at once; an empty start
# makes the fuzzer find its own way there and also exercises the harness
# while libFuzzer is still discovering functions. Fails on the first
# finding, with the fuzzer's report. Build first with:
# cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${PATHTRACE_FUZZ_BUILD:-$here/../build/fuzz/fuzz}
seconds=$1
shift
half=$((seconds / 2))
[ "$half" -ge 1 ] || half=1
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for binary in "$build"/fuzz_*; do
        targets+=("$(basename "$binary")")
    done
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# campaign TARGET NAME [SEEDS]: SECONDS/2 of TARGET on a fresh corpus
# directory, started from SEEDS when given.
campaign() {
    local target=$1 name=$2
    shift 2
    local corpus=$scratch/$target-$name
    local log=$corpus.log
    mkdir -p "$corpus"
    if "$build/$target" -max_total_time="$half" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$corpus-" "$corpus" "$@" >"$log" 2>&1; then
        echo "$target ($name): $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, no finding"
    else
        echo "$target ($name): FINDING" >&2
        tail -n 60 "$log" >&2
        exit 1
    fi
}

for target in "${targets[@]}"; do
    # Editions of one routine share its seeds: fb_realpath_plain and
    # fb_realpath_follow both start from corpus/fb_realpath.
    name=${target#fuzz_}
    seeds=$here/corpus/$name
    [ -d "$seeds" ] || seeds=$here/corpus/${name%_*}
    campaign "$target" seeds "$seeds"
    campaign "$target" empty
done
