#!/usr/bin/env bash
# Usage: fuzz/run.sh SECONDS [TARGET...]
# Runs each fuzz target (all of them when none is named) for SECONDS on a
# scratch copy of its seed corpus. Fails on the first finding, with the
# fuzzer's report. Build first with: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${PATHTRACE_FUZZ_BUILD:-$here/../build/fuzz/fuzz}
seconds=$1
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for binary in "$build"/fuzz_*; do
        targets+=("$(basename "$binary")")
    done
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
    # Editions of one routine share its seeds: fb_realpath_plain and
    # fb_realpath_follow both start from corpus/fb_realpath.
    name=${target#fuzz_}
    seeds=$here/corpus/$name
    [ -d "$seeds" ] || seeds=$here/corpus/${name%_*}
    mkdir -p "$scratch/$target"
    log=$scratch/$target.log
    if "$build/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix="$scratch/$target-" "$scratch/$target" "$seeds" >"$log" 2>&1; then
        echo "$target: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, no finding"
    else
        echo "$target: FINDING" >&2
        tail -n 60 "$log" >&2
        exit 1
    fi
done
