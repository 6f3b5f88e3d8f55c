#!/bin/sh
# Usage: check_ci_run.sh SOURCE_DIR
# Runs a copy of SOURCE_DIR/.ci/run among stand-ins that only write down how
# they were called: cmake, apt-get and dpkg first on the PATH, and the
# scripts the run calls in the copy's tree. Nothing is built or installed.
# The run must pass with CI=true exported by itself and every step timed;
# then, for each call it made, a run where that call alone fails must stop
# there with a status that is not 0, naming the step that failed.
set -eu
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree/.ci" "$tree/fuzz" "$tree/tools" "$scratch/bin"
cp "$source_dir/.ci/run" "$tree/.ci/run"

# stand_in PATH NAME: PATH logs "NAME ARGS" and fails where that is $FAIL.
stand_in() {
    cat >"$1" <<STAND_IN
#!/bin/sh
call="$2 \$*"
echo "\$call" >>"\$CALLS"
[ "\${CI-}" = true ] || echo "\$call: CI=\${CI-unset}" >>"\$CALLS.env"
[ "\$call" != "\$FAIL" ] || exit 3
STAND_IN
    chmod +x "$1"
}
for tool in cmake apt-get dpkg; do
    stand_in "$scratch/bin/$tool" "$tool"
done
# A workflow leaves the JUnit file of its tests, in which a test of the
# preset $UNRUN did not run.
cat >>"$scratch/bin/cmake" <<'STAND_IN'
if [ "$1" = --workflow ] && [ "$2" = --preset ]; then
    status=run
    [ "$3" != "${UNRUN-}" ] || status=notrun
    mkdir -p "build/$3"
    printf '<testsuite>\n<testcase name="a.test" classname="a.test" time="0" status="%s">\n</testcase>\n</testsuite>\n' \
        "$status" >"build/$3/junit.xml"
fi
STAND_IN
for script in fuzz/run.sh tools/static-checks.sh tools/check-reproducible.sh \
    tools/check-fresh-machine.sh tools/cross-test.sh; do
    stand_in "$tree/$script" "$script"
done
# tools/cross-test.sh ARCH runs the workflow of the preset ARCH, as cmake's.
sed -n '/^if \[ "\$1" = --workflow \]/,$p' "$scratch/bin/cmake" |
    sed 's/"\$1" = --workflow \] && \[ "\$2" = --preset \]/"${1#--}" = "$1" ]/; s/\$3/$1/g' \
    >>"$tree/tools/cross-test.sh"

# run FAIL [UNRUN]: the copy of .ci/run, with the call FAIL failing (and a
# test of the preset UNRUN not run), without CI in its environment; its
# output in out, its calls in calls.
run() {
    : >"$scratch/calls"
    rm -rf "$tree/build"
    status=0
    env -u CI PATH="$scratch/bin:$PATH" CALLS="$scratch/calls" FAIL="$1" UNRUN="${2-}" \
        bash "$tree/.ci/run" >"$scratch/out" 2>&1 </dev/null || status=$?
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

# A workflow that passes with a test left unrun fails its step all the same.
workflows=$(sed -n 's/^cmake --workflow --preset //p' "$scratch/all-calls")
[ -n "$workflows" ] || fail "no workflow was run:"
for preset in $workflows; do
    run "" "$preset"
    name=$(begun <"$scratch/out" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        fail "a test of $preset did not run, and .ci/run exits with status 0:"
    elif [ "$(tail -n 1 "$scratch/calls")" != "cmake --workflow --preset $preset" ]; then
        fail "a test of $preset did not run, and .ci/run went on with '$(tail -n 1 "$scratch/calls")':"
    elif ! grep -qx 'did not run: a.test' "$scratch/out" ||
        ! sed 's/ after [0-9]* s$//' "$scratch/out" | grep -qxF "== $name: FAILED with status 1"; then
        fail "a test of $preset did not run, and the output does not say so in the step '$name':"
    fi
done
[ "$failed" -ne 0 ] ||
    echo ".ci/run stops at each of its $(wc -l <"$scratch/all-calls") calls when it fails, naming the step," \
        "and at each of its $(echo "$workflows" | wc -w) workflows that leaves a test unrun"
exit "$failed"
