#!/usr/bin/env bash
# Usage: bench/run.sh [RUNS]
# Builds the optimised and the static programs and measures each on a few
# inputs: instructions executed (valgrind's callgrind, repeatable) and the
# median time of a whole run over RUNS runs (default 300), side by side with
# the floor that process start-up sets (an empty program built and linked
# the same way) and, for the resolvers, the system's realpath command.
# Everything runs in the caller's environment, whose size the floor
# includes: the dynamic loader reads all of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-300}
programs=(realpath-plain realpath-follow mapped-path-pathfile mapped-path-named trace-flags bench-empty bench-measure)

for preset in release static; do
    cmake --preset "$preset" -S "$root" >/dev/null
    cmake --build --preset "$preset" --target "${programs[@]}" >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '//usr/./' >"$work/pathfile"
printf '/usr/bin' >"$work/request"
cd "$work"

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

measure=$root/build/release/bench/bench-measure
system_realpath=$(command -v realpath || true)

row() {  # build label instructions time
    local build=$1 label=$2 ir=$3 time=$4
    printf '%-8s %-40s %9s %6.3f %8s %6.2f' "$build" "$label" "$ir" \
        "$(echo "$ir / $floor_ir" | bc -l)" "$time" "$(echo "$time / $floor_time" | bc -l)"
    if [ -n "${reference_time:-}" ]; then
        printf ' %6.2f' "$(echo "$time / $reference_time" | bc -l)"
    fi
    printf '\n'
}

report() {  # build label command...
    local build=$1 label=$2
    shift 2
    row "$build" "$label" "$(instructions "$@")" "$("$measure" "$runs" "$@")"
}

printf '%-8s %-40s %9s %6s %8s %6s %6s\n' build run instr xfloor "us" xfloor xsystem
for preset in release static; do
    bin=$root/build/$preset
    floor_ir=$(instructions "$bin/bench/bench-empty")
    floor_time=$("$measure" "$runs" "$bin/bench/bench-empty")
    reference_time=
    row "$preset" "empty program (floor)" "$floor_ir" "$floor_time"
    if [ -n "$system_realpath" ]; then
        reference_ir=$(instructions "$system_realpath" /usr/bin/)
        reference=$("$measure" "$runs" "$system_realpath" /usr/bin/)
        row "$preset" "system realpath /usr/bin/" "$reference_ir" "$reference"
        reference_time=$reference
    fi
    report "$preset" "realpath-plain /usr/bin/" "$bin/resolve/realpath-plain" /usr/bin/
    report "$preset" "realpath-follow /usr/bin/" "$bin/resolve/realpath-follow" /usr/bin/
    report "$preset" "realpath-plain /tmp" "$bin/resolve/realpath-plain" /tmp
    reference_time=
    report "$preset" "mapped-path-pathfile (//usr/./)" "$bin/mapped_path/mapped-path-pathfile"
    report "$preset" "mapped-path-named request (/usr/bin)" "$bin/mapped_path/mapped-path-named" request
    report "$preset" "trace-flags -d 3-5.2,7" "$bin/trace_flags/trace-flags" -d 3-5.2,7
done
echo "targets: instructions within 1.15 x floor (release) and 1.25 x floor (static)"
