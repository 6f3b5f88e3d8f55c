#!/bin/bash
# Usage: check_ci_run.sh SOURCE_DIR CMAKE
# Runs a copy of SOURCE_DIR's CI (.ci/run, .ci/steps.mk, .ci/step) among
# stand-ins that only write down how they were called, and by which step:
# cmake, ctest, apt-get and dpkg first on the PATH, and every script of the
# tree that CI names, in the copy's tree, but tools/junit-all-ran.sh, CI's
# reader of the JUnit files, which is the real one. Nothing is built or
# installed. It checks that:
# - with every stand-in passing, CI passes, with CI=true exported by
#   itself; every step begun ends with its time, and the benchmark's step
#   begins after every other step has ended;
# - run one step at a time, each call that fails stops CI there, with a
#   status that is not 0, naming the step, whose log is kept;
# - where a step fails while another runs beside it, CI fails naming it
#   and keeps its log, the other step ends, and no step that waits for the
#   failed one begins, nor the benchmark's;
# - every workflow preset of SOURCE_DIR (as the real CMAKE lists them) and
#   every fuzz target of SOURCE_DIR's fuzz/ has its step, and the step of a
#   workflow, or the benchmark's, fails where a test of it has any status
#   but "run" in its JUnit file.
set -eu
source_dir=$1
real_cmake=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree/.ci" "$tree/tools" "$scratch/bin"
cp "$source_dir/.ci/run" "$source_dir/.ci/steps.mk" "$source_dir/.ci/step" "$tree/.ci/"
fuzz_targets=$(sed -n 's/^pathtrace_fuzzer(\([A-Za-z0-9_]*\) .*/\1/p' "$source_dir/fuzz/CMakeLists.txt")

# stand_in PATH NAME: PATH logs "STEP: NAME ARGS" and fails with status 3
# where "NAME ARGS" is $FAIL; where it is $SLEEPY it takes 3 s.
stand_in() {
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<STAND_IN
#!/bin/sh
call="$2"
[ \$# -eq 0 ] || call="\$call \$*"
echo "\${PATHTRACE_CI_STEP-none}: \$call" >>"\$CALLS"
[ "\${CI-}" = true ] || echo "\$call: CI=\${CI-unset}" >>"\$CALLS.env"
[ "\$call" != "\$FAIL" ] || { echo "\$call: failing, as planted"; exit 3; }
[ "\$call" != "\$SLEEPY" ] || { sleep 3; echo "slept 3 s"; }
STAND_IN
    chmod +x "$1"
}
for tool in cmake ctest apt-get dpkg; do
    stand_in "$scratch/bin/$tool" "$tool"
done
# junit DIR NAME: a JUnit file DIR/NAME in which the test b.test has the
# status $STATUS where the preset is $UNRUN ("cut": a file cut short).
cat >"$scratch/junit" <<'JUNIT'
junit() {
    status=run
    [ "$preset" != "${UNRUN-}" ] || status=$STATUS
    mkdir -p "$1"
    if [ "$status" = cut ]; then echo "<testsuite><testcase" >"$1/$2"; return; fi
    printf '<testsuite>\n<testcase name="a.test" classname="a.test" time="0" status="run"/>\n<testcase name="b.test" classname="b.test" time="0" status="%s">\n</testcase>\n</testsuite>\n' \
        "$status" >"$1/$2"
}
JUNIT
# A workflow leaves the JUnit file of its tests, the fuzz build its list of
# targets, the benchmark's test preset its JUnit file.
{
    cat "$scratch/junit"
    cat <<STAND_IN
if [ "\$1" = --workflow ] && [ "\$2" = --preset ]; then preset=\$3; junit "build/\$3" junit.xml; fi
if [ "\$1" = --build ] && [ "\$3" = fuzz ]; then
    mkdir -p build/fuzz/fuzz && printf '%s\n' $(echo "$fuzz_targets" | paste -s -d ' ' -) >build/fuzz/fuzz/fuzz-targets.txt
fi
STAND_IN
} >>"$scratch/bin/cmake"
{
    cat "$scratch/junit"
    # shellcheck disable=SC2016 # the stand-in's own arguments
    echo 'if [ "$1" = --preset ] && [ "$2" = bench ]; then preset=bench; junit build/release junit-bench.xml; fi'
} >>"$scratch/bin/ctest"
grep -h -o '\(\./\)\?\(tools\|fuzz\)/[A-Za-z0-9_.-]*\.sh' "$tree/.ci/run" "$tree/.ci/steps.mk" | sed 's|^\./||' |
    sort -u | while IFS= read -r script; do
    stand_in "$tree/$script" "./$script"
done
cp "$source_dir/tools/junit-all-ran.sh" "$tree/tools/junit-all-ran.sh"
# tools/cross-test.sh ARCH runs the workflow of the preset ARCH, as cmake's.
{
    cat "$scratch/junit"
    # shellcheck disable=SC2016 # the stand-in's own arguments
    echo 'case $1 in -*) ;; *) preset=$1; junit "build/$1" junit.xml ;; esac'
} >>"$tree/tools/cross-test.sh"

# run STEPS FAIL [UNRUN STATUS [SLEEPY]]: the copy of CI with STEPS steps
# at once, the call FAIL failing, a test of the preset UNRUN given STATUS,
# and the call SLEEPY taking 3 s, without CI in its environment; its output
# in out, its calls in calls.
run() {
    : >"$scratch/calls"
    rm -rf "$tree/build"
    status=0
    env -u CI PATH="$scratch/bin:$PATH" CALLS="$scratch/calls" PATHTRACE_CI_STEPS="$1" FAIL="$2" \
        UNRUN="${3-}" STATUS="${4-}" SLEEPY="${5-}" bash "$tree/.ci/run" >"$scratch/out" 2>&1 </dev/null ||
        status=$?
}

failed=0
fail() {
    echo "$1"
    sed 's/^/    /' "$scratch/out"
    failed=1
}
# stopped_in STEP WHAT [bench]: the run failed, named STEP as failed, kept
# its log, and (but where STEP is the benchmark's) never began the
# benchmark's step; else fails saying WHAT.
stopped_in() {
    if [ "$status" -eq 0 ]; then
        fail "$2, and CI exits with status 0:"
    elif ! grep -q "^== $1: FAILED with status [0-9]* after [0-9]* s (processor time [0-9]* s); its log: build/ci/$1.log$" "$scratch/out" ||
        ! grep -qxF "CI FAILED in $1; the logs are in build/ci/" "$scratch/out"; then
        fail "$2, and the output does not name the step $1 as failed:"
    elif [ ! -s "$tree/build/ci/$1.log" ]; then
        fail "$2, and the log of $1 is gone:"
    elif [ "${3-}" != bench ] && grep -q '^== bench: begun$' "$scratch/out"; then
        fail "$2, and the benchmark's step began all the same:"
    fi
}
# The steps begun, in order.
begun() { sed -n 's/^== \(.*\): begun$/\1/p' "$scratch/out"; }

run 8 ""
[ "$status" -eq 0 ] || fail "with every stand-in passing, CI exits with status $status:"
[ ! -s "$scratch/calls.env" ] || fail "called without CI=true exported: $(cat "$scratch/calls.env")"
for name in $(begun); do
    grep -q "^== $name: passed in [0-9]* s (processor time [0-9]* s)$" "$scratch/out" || fail "the step $name began, and did not end with its time:"
done
if [ "$(begun | tail -n 1)" != bench ] ||
    [ "$(sed -n '/^== bench: begun$/,$p' "$scratch/out" | grep -c '^== .*: \(begun\|passed in\)')" -ne 2 ]; then
    fail "the benchmark's step does not run alone, after every other step:"
fi
cp "$scratch/calls" "$scratch/steps-calls"
sed 's/^[^:]*: //' "$scratch/calls" >"$scratch/all-calls"
[ -s "$scratch/all-calls" ] || fail "no call made:"

# One step at a time, each call that fails stops CI in its step.
while IFS= read -r line; do
    step=${line%%: *} call=${line#*: }
    run 1 "$call"
    stopped_in "$step" "'$call' failed in the step $step" "$step"
    [ "$(tail -n 1 "$scratch/calls")" = "$line" ] ||
        fail "'$call' failed, and CI went on with '$(tail -n 1 "$scratch/calls")':"
done <"$scratch/steps-calls"

# A step fails while another, slow one runs beside it: CI fails naming the
# first, the slow one ends, and the step that waits for the failed one
# never begins.
slow="./tools/debian-qa.sh all" failing="cmake --workflow --preset static"
run 8 "$failing" "" "" "$slow"
stopped_in static "'$failing' failed while '$slow' ran"
if ! sed -n '/^== static: FAILED/,$p' "$scratch/out" | grep -q '^== debian-qa: passed in [3-9] s (processor time [0-9]* s)$' ||
    ! sed -n '/^== static: FAILED/q; p' "$scratch/out" | grep -qx '== debian-qa: begun'; then
    fail "'$failing' failed while '$slow' ran, which did not run beside it to its end:"
elif grep -q '^== once: begun$' "$scratch/out"; then
    fail "'$failing' failed, and the step once, which waits for it, began:"
fi

# Every workflow preset and every fuzz target has its step, and a step
# whose tests have any status but "run" fails.
workflows=$("$real_cmake" -S "$source_dir" --list-presets=workflow | sed -n 's/^  "\([^"]*\)".*/\1/p')
[ -n "$workflows" ] || fail "cmake lists no workflow preset in $source_dir"
[ -n "$fuzz_targets" ] || fail "no fuzz target in $source_dir/fuzz/CMakeLists.txt"
for target in $fuzz_targets; do
    grep -qxF "./fuzz/run.sh 60 $target" "$scratch/all-calls" || fail "the fuzz target $target has no step:"
done
statuses="notrun disabled fail cut"
for preset in $workflows bench; do
    line=$(grep -x -e "[^:]*: cmake --workflow --preset $preset" -e "[^:]*: \./tools/cross-test\.sh $preset" \
        -e "[^:]*: ctest --preset $preset" "$scratch/steps-calls" | head -n 1)
    [ -n "$line" ] || { fail "the preset $preset has no step:"; continue; }
    step=${line%%: *}
    # Each preset one of the statuses, in turn.
    # shellcheck disable=SC2086 # a list of words
    set -- $statuses
    test_status=$1
    shift
    statuses="$* $test_status"
    run 8 "" "$preset" "$test_status"
    stopped_in "$step" "a test of $preset has the status $test_status" "$step"
    [ "$test_status" = cut ] || grep -qxF "   did not run: b.test (status $test_status)" "$scratch/out" ||
        fail "a test of $preset has the status $test_status, and the output does not name it:"
done
[ "$failed" -ne 0 ] ||
    echo "CI stops at each of its $(wc -l <"$scratch/all-calls") calls when it fails, naming the step," \
        "also beside a step that runs on; it has a step for each of its $(echo "$workflows" | wc -w) workflows" \
        "and fuzz targets, which fails where a test did not run"
exit "$failed"
