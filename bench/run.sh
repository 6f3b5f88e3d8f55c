#!/usr/bin/env bash
# Usage: bench/run.sh [PAIRS]
# Builds the optimised and the static programs and measures each on a few
# inputs against the floor that process start-up sets (an empty program
# built and linked the same way) and, for the resolvers, against the
# system's realpath command on the same path:
# - wall-clock time as the median ratio of PAIRS paired runs (default 300),
#   A B A B ..., which holds on a noisy machine;
# - instructions executed (valgrind's callgrind, repeatable).
# Prints each ratio beside its target and exits 1 when one is missed.
# Everything runs in the caller's environment, whose size the floor
# includes: the dynamic loader reads all of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-300}
programs=(realpath-plain realpath-follow mapped-path-pathfile mapped-path-named trace-flags bench-empty bench-measure)

# Targets: wall-clock against the floor and against the system's realpath,
# and instructions against the floor, per build.
time_target=1.15
system_target=0.75
declare -A instr_target=([release]=1.25 [static]=1.30)

for preset in release static; do
    cmake --preset "$preset" -S "$root" >/dev/null
    cmake --build --preset "$preset" --target "${programs[@]}" >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '//usr/./' >"$work/pathfile"
printf '/usr/bin' >"$work/request"
cd "$work"

measure=$root/build/release/bench/bench-measure
system_realpath=$(command -v realpath || true)
missed=0

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# verdict VALUE TARGET: the value with "ok" or "MISS" beside it.
verdict() {
    if [ "$(echo "$1 <= $2" | bc -l)" = 1 ]; then
        printf '%6.3f ok' "$1"
    else
        printf '%6.3f MISS' "$1"
        missed=1
    fi
}

# row BUILD LABEL SYSTEM COMMAND...: one program against the floor and, when
# SYSTEM is "yes", against the system's realpath on the same arguments.
row() {
    local build=$1 label=$2 system=$3
    shift 3
    local ir ratio time against_system=""
    ir=$(instructions "$@")
    read -r ratio _ time < <("$measure" "$pairs" "$floor" -- "$@")
    if [ "$system" = yes ] && [ -n "$system_realpath" ]; then
        read -r against_system _ _ < <("$measure" "$pairs" "$system_realpath" "${@:2}" -- "$@")
    fi
    printf '%-8s %-38s %8s %-11s %8s %s' "$build" "$label" "$ir" \
        "$(verdict "$(echo "$ir / $floor_ir" | bc -l)" "${instr_target[$build]}")" \
        "$time" "$(verdict "$ratio" "$time_target")"
    [ -z "$against_system" ] || printf '   %s' "$(verdict "$against_system" "$system_target")"
    printf '\n'
}

printf 'wall-clock: median ratio of %s paired runs; instructions: callgrind\n' "$pairs"
printf '%-8s %-38s %8s %-11s %8s %-11s %s\n' build run instr xfloor "us" xfloor xsystem
for preset in release static; do
    bin=$root/build/$preset
    floor=$bin/bench/bench-empty
    floor_ir=$(instructions "$floor")
    printf '%-8s %-38s %8s %-11s %8s\n' "$preset" "empty program (floor)" "$floor_ir" "" \
        "$("$measure" "$pairs" "$floor" -- "$floor" | cut -d' ' -f2)"
    row "$preset" "realpath-plain /usr/bin/" yes "$bin/resolve/realpath-plain" /usr/bin/
    row "$preset" "realpath-follow /usr/bin/" yes "$bin/resolve/realpath-follow" /usr/bin/
    row "$preset" "realpath-plain /tmp" yes "$bin/resolve/realpath-plain" /tmp
    row "$preset" "mapped-path-pathfile (//usr/./)" no "$bin/mapped_path/mapped-path-pathfile"
    row "$preset" "mapped-path-named request (/usr/bin)" no "$bin/mapped_path/mapped-path-named" request
    row "$preset" "trace-flags -d 3-5.2,7" no "$bin/trace_flags/trace-flags" -d 3-5.2,7
done
printf 'targets: wall-clock within %s x floor, resolvers within %s x the system realpath;\n' \
    "$time_target" "$system_target"
printf '         instructions within %s x floor (release) and %s x floor (static)\n' \
    "${instr_target[release]}" "${instr_target[static]}"
if [ $missed -ne 0 ]; then
    echo "a target was missed" >&2
    exit 1
fi
echo "every target met"
