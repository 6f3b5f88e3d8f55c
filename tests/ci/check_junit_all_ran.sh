#!/bin/sh
# Usage: check_junit_all_ran.sh JUNIT_ALL_RAN
# Feeds JUNIT_ALL_RAN (tools/junit-all-ran.sh) JUnit files as CTest writes
# them: it must pass on one whose tests all ran, and fail on a file that is
# missing, cut short or without a test, and on one where a test has the
# status notrun, disabled or fail, naming that test and its status.
set -eu
tool=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# junit FILE STATUS: a file of two tests, the second with STATUS.
junit() {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite tests="2">\n%s\n%s\n</testsuite>\n' \
        '<testcase name="a.test" classname="a.test" time="0" status="run"/>' \
        "<testcase name=\"b.test\" classname=\"b.test\" time=\"0\" status=\"$2\"><skipped/></testcase>" \
        >"$1"
}
# check NAME WANTED_STATUS WANTED_LINE: the tool on $scratch/NAME must exit
# with WANTED_STATUS and say WANTED_LINE (a fixed line of its output).
check() {
    status=0
    "$tool" "$scratch/$1" >"$scratch/out" 2>&1 || status=$?
    if [ "$status" -ne "$2" ] || ! grep -qxF "$3" "$scratch/out"; then
        echo "$1: wanted status $2 and the line '$3', got status $status and:"
        sed 's/^/    /' "$scratch/out"
        failed=1
    fi
}

junit "$scratch/ran.xml" run
check ran.xml 0 "$scratch/ran.xml: all 2 tests ran"
for status in notrun disabled fail; do
    junit "$scratch/$status.xml" "$status"
    check "$status.xml" 1 "did not run: b.test (status $status)"
done
check missing.xml 1 "$scratch/missing.xml: no such file, or unreadable"
printf '<testsuite><testcase' >"$scratch/cut.xml"
check cut.xml 1 "$scratch/cut.xml: not a readable JUnit file"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite tests="0">\n</testsuite>\n' >"$scratch/none.xml"
check none.xml 1 "$scratch/none.xml: no test in it"
[ "$failed" -ne 0 ] || echo "junit-all-ran.sh passes the file whose tests all ran, and no other"
exit "$failed"
