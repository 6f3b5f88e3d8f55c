#!/bin/sh
# Usage: check_ci_run.sh SOURCE_DIR CMAKE
# Runs a copy of SOURCE_DIR/.ci/run among stand-ins that only write down how
# they were called: cmake, apt-get and dpkg first on the PATH, and every
# ./SCRIPT that the run names, in the copy's tree. Nothing is built or
# installed. The run must pass with CI=true exported by itself and every
# step timed, each in its own time; then, for each call it made, a run where
# that call alone fails must stop there with a status that is not 0, naming
# the step that failed. Every workflow preset of SOURCE_DIR (as the real
# CMAKE lists them) must have its step, and each step fails where a test of
# its workflow has any status but "run".
set -eu
source_dir=$1
real_cmake=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree/.ci" "$scratch/bin"
cp "$source_dir/.ci/run" "$tree/.ci/run"

# stand_in PATH NAME: PATH logs "NAME ARGS" and fails where that is $FAIL;
# where it is $SLEEPY it takes 2 s, and says so.
stand_in() {
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<STAND_IN
#!/bin/sh
call="$2 \$*"
echo "\$call" >>"\$CALLS"
[ "\${CI-}" = true ] || echo "\$call: CI=\${CI-unset}" >>"\$CALLS.env"
[ "\$call" != "\$FAIL" ] || exit 3
[ "\$call" != "\$SLEEPY" ] || { sleep 2; echo "slept 2 s"; }
STAND_IN
    chmod +x "$1"
}
for tool in cmake apt-get dpkg; do
    stand_in "$scratch/bin/$tool" "$tool"
done
# A workflow leaves the JUnit file of its tests, in which a test of the
# preset $UNRUN has the status $STATUS.
cat >>"$scratch/bin/cmake" <<'STAND_IN'
if [ "$1" = --workflow ] && [ "$2" = --preset ]; then
    status=run
    [ "$3" != "${UNRUN-}" ] || status=$STATUS
    mkdir -p "build/$3"
    # A file cut short is no record of the tests.
    [ "$status" != cut ] || { echo "<testsuite><testcase" >"build/$3/junit.xml"; exit 0; }
    printf '<testsuite>\n<testcase name="a.test" classname="a.test" time="0" status="run"/>\n<testcase name="b.test" classname="b.test" time="0" status="%s">\n</testcase>\n</testsuite>\n' \
        "$status" >"build/$3/junit.xml"
fi
STAND_IN
grep -o '\./[A-Za-z0-9_./-]*' "$tree/.ci/run" | sort -u | while IFS= read -r script; do
    stand_in "$tree/$script" "$script"
done
# tools/cross-test.sh ARCH runs the workflow of the preset ARCH, as cmake's.
sed -n '/^if \[ "\$1" = --workflow \]/,$p' "$scratch/bin/cmake" |
    sed 's/"\$1" = --workflow \] && \[ "\$2" = --preset \]/"${1#--}" = "$1" ]/; s/\$3/$1/g' \
    >>"$tree/tools/cross-test.sh"

# run FAIL [UNRUN STATUS [SLEEPY]]: the copy of .ci/run, with the call FAIL
# failing, a test of the preset UNRUN given STATUS, and the call SLEEPY
# taking 2 s, without CI in its environment; its output in out, its calls
# in calls.
run() {
    : >"$scratch/calls"
    rm -rf "$tree/build"
    status=0
    env -u CI PATH="$scratch/bin:$PATH" CALLS="$scratch/calls" FAIL="$1" UNRUN="${2-}" \
        STATUS="${3-}" SLEEPY="${4-}" bash "$tree/.ci/run" >"$scratch/out" 2>&1 </dev/null || status=$?
}

# begun: the names of the steps begun, from the output of a run.
begun() {
    grep -v -E ': (passed in [0-9]+ s|FAILED with status [0-9]+ after [0-9]+ s)$' |
        sed -n 's/^== //p'
}

failed=0
fail() {
    echo "$1"
    sed 's/^/    /' "$scratch/out"
    failed=1
}

run ""
[ "$status" -eq 0 ] || fail "with every stand-in passing, .ci/run exits with status $status:"
[ ! -s "$scratch/calls.env" ] || fail "called without CI=true exported: $(cat "$scratch/calls.env")"
# Every step ends with the time it took.
began=$(begun <"$scratch/out" | wc -l)
timed=$(grep -c '^== .*: passed in [0-9]* s$' "$scratch/out" || true)
if [ "$began" -eq 0 ] || [ "$began" -ne "$timed" ]; then
    fail "$began steps began and $timed ended with their time:"
fi
cp "$scratch/calls" "$scratch/all-calls"
[ -s "$scratch/all-calls" ] || fail "no call made:"

# Each step is timed from its own start: where the middle call takes 2 s,
# its step says at least 2 s and the next one less.
sleepy=$(sed -n "$((($(wc -l <"$scratch/all-calls") + 1) / 2))p" "$scratch/all-calls")
run "" "" "" "$sleepy"
times=$(sed -n '/^slept 2 s$/,$s/^== .*: passed in \([0-9]*\) s$/\1/p' "$scratch/out" | head -n 2 |
    paste -s -d ' ' -)
case $times in
    [2-9]\ [01] | [1-9][0-9]*\ [01]) ;;
    *) fail "'$sleepy' took 2 s, and its step and the next say '$times' s:" ;;
esac

while IFS= read -r call; do
    run "$call"
    # The step that was running when the call failed is the last one begun.
    name=$(begun <"$scratch/out" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        fail "'$call' failed, and .ci/run exits with status 0:"
    elif [ "$(tail -n 1 "$scratch/calls")" != "$call" ]; then
        fail "'$call' failed, and .ci/run went on with '$(tail -n 1 "$scratch/calls")':"
    elif ! sed 's/ after [0-9]* s$//' "$scratch/out" | grep -qxF "== $name: FAILED with status 3"; then
        fail "'$call' failed in the step '$name', which the output does not name as failed:"
    fi
done <"$scratch/all-calls"

# Every workflow preset has its step, and a workflow that passes with a test
# of any status but "run" fails its step all the same.
workflows=$("$real_cmake" -S "$source_dir" --list-presets=workflow | sed -n 's/^  "\([^"]*\)".*/\1/p')
[ -n "$workflows" ] || fail "cmake lists no workflow preset in $source_dir"
# workflow_call PRESET: the call of .ci/run that runs PRESET's workflow,
# by cmake or, for a cross preset, in the root of tools/cross-test.sh.
workflow_call() {
    grep -x -e "cmake --workflow --preset $1" -e "\./tools/cross-test\.sh $1" "$scratch/all-calls" |
        head -n 1
}
for preset in $workflows; do
    call=$(workflow_call "$preset")
    [ -n "$call" ] || fail "the workflow preset $preset has no step in .ci/run:"
    for test_status in notrun disabled fail; do
        run "" "$preset" "$test_status"
        name=$(begun <"$scratch/out" | tail -n 1)
        if [ "$status" -eq 0 ]; then
            fail "a test of $preset has the status $test_status, and .ci/run exits with status 0:"
        elif [ "$(tail -n 1 "$scratch/calls")" != "$call" ]; then
            fail "a test of $preset has the status $test_status, and .ci/run went on with '$(tail -n 1 "$scratch/calls")':"
        elif ! grep -qxF "did not run: b.test (status $test_status)" "$scratch/out" ||
            ! sed 's/ after [0-9]* s$//' "$scratch/out" | grep -qxF "== $name: FAILED with status 1"; then
            fail "a test of $preset has the status $test_status, and the output does not say so in the step '$name':"
        fi
    done
done
# Nor may an unreadable JUnit file pass.
preset=$(echo "$workflows" | head -n 1)
run "" "$preset" cut
if [ "$status" -eq 0 ] || [ "$(tail -n 1 "$scratch/calls")" != "$(workflow_call "$preset")" ]; then
    fail "the JUnit file of $preset is cut short, and .ci/run does not stop there:"
fi
[ "$failed" -ne 0 ] ||
    echo ".ci/run stops at each of its $(wc -l <"$scratch/all-calls") calls when it fails, naming the step," \
        "times each step, and has a step for each of its $(echo "$workflows" | wc -w) workflows," \
        "which fails where a test did not run"
exit "$failed"
