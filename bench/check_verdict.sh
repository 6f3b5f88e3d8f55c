#!/usr/bin/env bash
# check_verdict.sh RUN_SH BUILD_DIR HACKING_MD
# The verdict of the benchmark, measured with few pairs on the programs
# already built in BUILD_DIR: targets it surely meets pass, a program made
# slower by many times the start of a process misses its time targets, one
# that executes many more instructions misses its instruction target, each
# build is judged by the instruction target of its own kind (optimised or
# static), a target it cannot meet misses, and a program that fails stops
# the run as an error rather than a verdict. Its default targets are those that HACKING_MD gives in its
# Benchmark section. The benchmark gets a PATH of the tools it is
# documented to need and nothing else (no cmake: it must build nothing
# here).
set -euo pipefail
run=$1
build=$2
hacking=$3
# Enough pairs that a loaded machine does not triple a median ratio.
pairs=15
# A time target that an unchanged program meets on a loaded machine (two
# cores busy with the other tests have made one of 0.5 ms read 3.8 times the
# floor), and that one made slower by 20 times the floor (at least 100 ms)
# misses by far, against the floor and against the system's realpath alike,
# however long a process takes to start here (some 20 ms under emulation).
slow_target=10
slow_floors=20
# Fewer pairs where every run starts late: a delay many times the start of
# a process holds the median alone.
late_pairs=5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

tools=$scratch/tools
mkdir "$tools"
# Scripts that run the tool, not links: a tool may find its parts by its name.
for tool in bash env dirname mktemp rm valgrind realpath awk; do
    printf '#!/bin/sh\nexec %s "$@"\n' "$(command -v "$tool")" >"$tools/$tool"
    chmod +x "$tools/$tool"
done

measured=(CMakeCache.txt bench/bench-empty bench/bench-measure
    resolve/realpath-plain resolve/realpath-follow
    mapped_path/mapped-path-pathfile mapped_path/mapped-path-named trace_flags/trace-flags)

# mirror NAME: a build directory of links to BUILD_DIR's programs, where a
# stand-in may take the place of one of them.
mirror() {
    local dir=$scratch/$1 file
    for file in "${measured[@]}"; do
        mkdir -p "$(dirname "$dir/$file")"
        ln -s "$build/$file" "$dir/$file"
    done
}

# stand_in NAME PROGRAM BODY: PROGRAM of mirror NAME becomes a shell script
# that runs BODY.
stand_in() {
    local file=$scratch/$1/$2
    rm "$file"
    printf '#!/bin/sh\n%s\n' "$3" >"$file"
    chmod +x "$file"
}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# bench STATUS DIR ARG...: runs the benchmark on DIR with ARG..., keeps what
# it prints in $out and fails unless it exits with STATUS.
bench() {
    local expected=$1 dir=$2 status=0
    shift 2
    echo "== bench/run.sh --build-dir $dir $* $pairs"
    out=$(PATH=$tools "$run" --build-dir "$dir" "$@" "$pairs" 2>&1) || status=$?
    printf '%s\n' "$out"
    [ "$status" -eq "$expected" ] || fail "exit status $status, not $expected"
}

has() { grep -q -- "$1" <<<"$out"; }

ample=(--target time=1000 --target system=1000 --target instructions=1000)

bench 0 "$build" "${ample[@]}"
has MISS && fail "a MISS under targets every program meets"
has "every target met" || fail "no 'every target met'"

# slower NAME START: on the mirror NAME, each program, the floor's and the
# system's realpath's included, started START seconds late (0: as they are),
# as on a machine slower to start a process; realpath-plain slower still by
# slow_floors times the floor that the benchmark measures there, at least
# 0.1 s. Its two rows, and they alone, must miss both time targets.
slower() {
    local name=$1 start=$2 program floor_us delay late='' path=$tools runs=$pairs
    mirror "$name"
    if [ "$start" != 0 ]; then
        late="$(command -v sleep) $start; "
        for program in bench/bench-empty "${measured[@]:3}"; do
            stand_in "$name" "$program" "$late$build/$program \"\$@\""
        done
        path=$scratch/$name-tools
        mkdir "$path"
        cp "$tools"/* "$path/"
        printf '#!/bin/sh\n%s%s "$@"\n' "$late" "$(command -v realpath)" >"$path/realpath"
        runs=$late_pairs
        tools=$path pairs=$runs bench 0 "$scratch/$name" "${ample[@]}"
    fi
    floor_us=$(awk '/empty program \(floor\)/ { print $NF; exit }' <<<"$out")
    if ! [[ $floor_us =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
        fail "no time of the floor in the table, but '$floor_us'"
        return
    fi
    delay=$(awk -v floor="$floor_us" -v times="$slow_floors" \
        'BEGIN { d = floor * times / 1e6; if (d < 0.1) d = 0.1; printf "%.3f", d }')
    echo "== realpath-plain made $delay s slower: $slow_floors times the floor of $floor_us us, at least 0.1 s"
    # Not exec: callgrind counts a program that ends, and the shell must end.
    stand_in "$name" resolve/realpath-plain \
        "$late$(command -v sleep) $delay; $build/resolve/realpath-plain \"\$@\""
    tools=$path pairs=$runs bench 1 "$scratch/$name" --target time=$slow_target \
        --target system=$slow_target --target instructions=1000
    [ "$(grep -c 'realpath-plain.*MISS.*MISS' <<<"$out")" -eq 2 ] ||
        fail "the two rows of the slower realpath-plain do not both say MISS twice"
    grep MISS <<<"$out" | grep -qv realpath-plain && fail "a MISS beside a program not made slower"
    has "a target was missed" || fail "no 'a target was missed'"
}
# After the run above, on this machine as it is; then as on one where a
# process takes some 20 ms more to start (a slow board, or an emulator).
slower slow 0
slower slow_start 0.02

mirror busy
# Many times the floor's instructions in a few milliseconds: a loop of the
# shell's own.
stand_in busy resolve/realpath-follow "i=0; while [ \$i -lt 2000 ]; do i=\$((i + 1)); done"
bench 1 "$scratch/busy" --target time=1000 --target system=1000 --target instructions=3
[ "$(grep -c 'realpath-follow.*MISS' <<<"$out")" -eq 1 ] ||
    fail "the row of the busier realpath-follow does not say MISS"
grep MISS <<<"$out" | grep -qv realpath-follow && fail "a MISS beside a program not made busier"
has "a target was missed" || fail "no 'a target was missed'"

# With no --target, the busier program misses all the same, and the targets
# printed are the defaults: those of the guide, in its order (wall-clock,
# system's realpath, instructions of the optimised and the static build).
bench 1 "$scratch/busy"
documented=$(awk '/^## / { section = $0 } section == "## Benchmark" && /^- wall-clock:/ { on = 1 }
    on && /^$/ { exit } on' "$hacking" | grep -oE '[0-9]+(\.[0-9]+)?' | paste -s -d ' ' -)
defaults=$(grep -A 1 '^targets:' <<<"$out" | grep -oE '[0-9]+(\.[0-9]+)?' | paste -s -d ' ' -)
[ "$(wc -w <<<"$documented")" -eq 4 ] || fail "$hacking gives the four targets as '$documented'"
[ "$defaults" = "$documented" ] || fail "the default targets are '$defaults', and $hacking gives '$documented'"

# The same programs, their build said to be optimised or static: each is
# judged by its own kind's instruction target alone.
for kind in release static; do
    mirror "as_$kind"
    rm "$scratch/as_$kind/CMakeCache.txt"
    on=OFF
    [ "$kind" = static ] && on=ON
    echo "PATHTRACE_STATIC:BOOL=$on" >"$scratch/as_$kind/CMakeCache.txt"
done
by_kind=(--target time=1000 --target system=1000 --target instructions.release=1000
    --target instructions.static=0)
bench 0 "$scratch/as_release" "${by_kind[@]}"
has MISS && fail "a MISS in an optimised build that only the static build's target refuses"
bench 1 "$scratch/as_static" "${by_kind[@]}"
[ "$(grep -c '^static .*MISS' <<<"$out")" -eq 6 ] ||
    fail "the six rows of the static build do not all say MISS under its target of 0"

# No ratio is 0 or less: every verdict of the table must say MISS.
bench 1 "$build" --target time=0 --target system=0 --target instructions=0
has MISS || fail "no MISS with every target at 0"
has ' ok' && fail "a ratio passed a target of 0"

mirror failing
stand_in failing resolve/realpath-plain "exit 3"
bench 2 "$scratch/failing" "${ample[@]}"

[ "$failures" -eq 0 ] || {
    echo "$failures check(s) failed"
    exit 1
}
echo "every check passed"
