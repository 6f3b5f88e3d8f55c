#!/usr/bin/env bash
# Usage: bench/run.sh [--build-dir DIR] [--target NAME=RATIO]... [PAIRS]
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
#
# --build-dir DIR measures the programs already built in DIR instead, and
# builds nothing; its CMakeCache.txt tells a static build from an optimised
# one. --target NAME=RATIO replaces a target: time (x floor), system (x the
# system's realpath), instructions (x floor, in every build), or
# instructions.release or instructions.static (x floor, in that build
# alone).
#
# Exit status: 0 when every target is met, 1 when one is missed, 2 when the
# benchmark cannot run (any other failure, so that it never passes for a miss).
set -eEuo pipefail
trap 'echo "bench/run.sh: line $LINENO failed" >&2; exit 2' ERR
die() {
    echo "bench/run.sh: $*" >&2
    exit 2
}
usage() {
    echo "usage: bench/run.sh [--build-dir DIR] [--target NAME=RATIO]... [PAIRS]" >&2
    exit 2
}
number() { [[ $1 =~ ^[0-9]+(\.[0-9]+)?$ ]]; }

root=$(cd "$(dirname "$0")/.." && pwd)
programs=(realpath-plain realpath-follow mapped-path-pathfile mapped-path-named trace-flags bench-empty bench-measure)

# Targets: wall-clock against the floor and against the system's realpath,
# and instructions against the floor, per build.
time_target=1.15
system_target=0.75
declare -A instr_target=([release]=1.25 [static]=1.30)

set_target() {
    local name=${1%%=*} ratio=${1#*=}
    if [[ $1 != *=* ]] || ! number "$ratio"; then
        die "not a target: '$1'"
    fi
    case $name in
        time) time_target=$ratio ;;
        system) system_target=$ratio ;;
        instructions) instr_target=([release]=$ratio [static]=$ratio) ;;
        instructions.release | instructions.static) instr_target[${name#instructions.}]=$ratio ;;
        *) die "no target named '$name'" ;;
    esac
}

build_dir=""
while [ $# -gt 0 ]; do
    case $1 in
        --build-dir)
            [ $# -ge 2 ] || usage
            build_dir=$(cd "$2" && pwd) || die "no build directory $2"
            shift 2
            ;;
        --target)
            [ $# -ge 2 ] || usage
            set_target "$2"
            shift 2
            ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -le 1 ] || usage
pairs=${1:-300}
[[ $pairs =~ ^[1-9][0-9]*$ ]] || usage

needed=(valgrind realpath awk)
[ -n "$build_dir" ] || needed+=(cmake)
missing=()
for tool in "${needed[@]}"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || die "needs ${missing[*]} on the PATH"

# The builds to measure, as KIND:DIR, KIND naming their instructions target.
if [ -n "$build_dir" ]; then
    [ -f "$build_dir/CMakeCache.txt" ] || die "$build_dir has no CMakeCache.txt"
    kind=release
    if awk -F= '/^PATHTRACE_STATIC:/ { on = toupper($2) ~ /^(ON|TRUE|YES|Y|1)$/ } END { exit !on }' \
        "$build_dir/CMakeCache.txt"; then
        kind=static
    fi
    builds=("$kind:$build_dir")
else
    for preset in release static; do
        cmake --preset "$preset" -S "$root" >/dev/null
        cmake --build --preset "$preset" --target "${programs[@]}" >/dev/null
    done
    builds=("release:$root/build/release" "static:$root/build/static")
fi
for build in "${builds[@]}"; do
    if [ ! -x "${build#*:}/bench/bench-empty" ] || [ ! -x "${build#*:}/bench/bench-measure" ]; then
        die "${build#*:} holds no benchmark programs (bench/bench-empty, bench/bench-measure)"
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '//usr/./' >"$work/pathfile"
printf '/usr/bin' >"$work/request"
cd "$work"

measure=${builds[0]#*:}/bench/bench-measure
system_realpath=$(command -v realpath)
missed=0
floor_ir=""

# instructions NAME COMMAND...: sets NAME to the instructions that COMMAND
# executes, as callgrind counts them.
instructions() {
    local -n instructions_out=$1
    shift
    local log
    log=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null) ||
        die "$* failed under valgrind"
    instructions_out=$(awk '/Collected :/ { print $NF }' <<<"$log")
    number "$instructions_out" || die "callgrind counted no instructions for $*"
}

# verdict NAME VALUE TARGET: sets NAME to VALUE with "ok" or "MISS" beside it
# and records a miss. It sets a variable instead of printing, so that it runs
# in this shell: a miss recorded in a $(...) subshell would be lost.
verdict() {
    local -n verdict_out=$1
    number "$2" || die "not a ratio: '$2'"
    if verdict_out=$(awk -v value="$2" -v target="$3" \
        'BEGIN { printf "%6.3f", value; exit !(value + 0 <= target + 0) }'); then
        verdict_out+=" ok"
    else
        verdict_out+=" MISS"
        missed=1
    fi
}

# paired COMMAND_A [ARG...] -- COMMAND_B [ARG...]: sets numbers to those of
# bench-measure: the median ratio B/A and the median times of A and of B in
# microseconds.
paired() {
    numbers=$("$measure" "$pairs" "$@") || die "bench-measure failed on $*"
}

# row BUILD LABEL SYSTEM COMMAND...: one program against the floor and, when
# SYSTEM is "yes", against the system's realpath on the same arguments.
row() {
    local build=$1 label=$2 system=$3
    shift 3
    local ir ir_ratio numbers ratio time against instr_shown time_shown system_shown=""
    instructions ir "$@"
    ir_ratio=$(awk -v ir="$ir" -v floor="$floor_ir" 'BEGIN { printf "%.6f", ir / floor }')
    verdict instr_shown "$ir_ratio" "${instr_target[$build]}"
    paired "$floor" -- "$@"
    read -r ratio _ time <<<"$numbers"
    verdict time_shown "$ratio" "$time_target"
    if [ "$system" = yes ]; then
        paired "$system_realpath" "${@:2}" -- "$@"
        read -r against _ _ <<<"$numbers"
        verdict system_shown "$against" "$system_target"
        system_shown="   $system_shown"
    fi
    printf '%-8s %-38s %8s %-11s %8s %s%s\n' "$build" "$label" "$ir" "$instr_shown" \
        "$time" "$time_shown" "$system_shown"
}

printf 'wall-clock: median ratio of %s paired runs; instructions: callgrind\n' "$pairs"
printf '%-8s %-38s %8s %-11s %8s %-11s %s\n' build run instr xfloor "us" xfloor xsystem
for build in "${builds[@]}"; do
    kind=${build%%:*}
    bin=${build#*:}
    floor=$bin/bench/bench-empty
    instructions floor_ir "$floor"
    paired "$floor" -- "$floor"
    read -r _ time _ <<<"$numbers"
    printf '%-8s %-38s %8s %-11s %8s\n' "$kind" "empty program (floor)" "$floor_ir" "" "$time"
    row "$kind" "realpath-plain /usr/bin/" yes "$bin/resolve/realpath-plain" /usr/bin/
    row "$kind" "realpath-follow /usr/bin/" yes "$bin/resolve/realpath-follow" /usr/bin/
    row "$kind" "realpath-plain /tmp" yes "$bin/resolve/realpath-plain" /tmp
    row "$kind" "mapped-path-pathfile (//usr/./)" no "$bin/mapped_path/mapped-path-pathfile"
    row "$kind" "mapped-path-named request (/usr/bin)" no "$bin/mapped_path/mapped-path-named" request
    row "$kind" "trace-flags -d 3-5.2,7" no "$bin/trace_flags/trace-flags" -d 3-5.2,7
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
