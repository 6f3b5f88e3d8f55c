#!/usr/bin/env bash
# Usage: tools/junit-all-ran.sh JUNIT_FILE
# Passes when the JUnit file that a CTest run wrote records at least one
# test and every test with the status "run". Otherwise it fails and names,
# one a line on standard error, each test of another status:
#     did not run: NAME (status STATUS)
# and says so where the file cannot be read or records no test. With
# CI=true a test that would skip fails, but CTest also counts as skipped
# any test whose output holds a skip line, a failure that quotes one
# included: a test left unrun passes ctest, but not this. Needs xmllint
# (libxml2-utils).
set -euo pipefail
[ $# -eq 1 ] || { sed -n 's/^# Usage: //p' "$0" >&2; exit 2; }
junit=$1
[ -r "$junit" ] || { echo "$junit: no such file, or unreadable" >&2; exit 1; }
others="//testcase[not(@status='run')]"
total=$(xmllint --xpath 'count(//testcase)' "$junit") ||
    { echo "$junit: not a readable JUnit file" >&2; exit 1; }
[ "$total" -gt 0 ] || { echo "$junit: no test in it" >&2; exit 1; }
count=$(xmllint --xpath "count($others)" "$junit")
for ((i = 1; i <= count; i++)); do
    echo "did not run: $(xmllint --xpath "string(($others)[$i]/@name)" "$junit")" \
        "(status $(xmllint --xpath "string(($others)[$i]/@status)" "$junit"))" >&2
done
[ "$count" -eq 0 ] || { echo "$junit: $count of $total tests did not run" >&2; exit 1; }
echo "$junit: all $total tests ran"
