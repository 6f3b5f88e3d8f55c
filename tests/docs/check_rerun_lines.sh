#!/bin/sh
# Usage: check_rerun_lines.sh DOCUMENT CTEST BINARY_DIR
# Every command line of DOCUMENT (indented by four blanks) that picks tests
# by a pattern must pick at least one test of the build in BINARY_DIR:
#   ctest ... -R 'PATTERN'              by `CTEST -N -R PATTERN`;
#   build/PRESET/PATH --gtest_filter='PATTERN'
#                                       by the program PATH of the build
#                                       listing its tests with that filter.
# A test renamed, or a pattern misspelt, then fails here rather than send
# whoever follows the line to an empty run. The document must hold at least
# one line of each kind.
# With PATHTRACE_EMULATOR set, a test program runs under it.
set -eu
document=$1 ctest=$2 binary_dir=$3
name=$(basename "$document")
failed=0

commands=$(sed -n 's/^    \(.*\)/\1/p' "$document")
ctest_patterns=$(printf '%s\n' "$commands" | sed -n "s/.*ctest .*-R '\([^']*\)'.*/\1/p")
gtest_lines=$(printf '%s\n' "$commands" | sed -n "s|.*build/[^/ ]*/\([^ ]*\) --gtest_filter='\([^']*\)'.*|\1 \2|p")

# Each loop runs in a pipeline's subshell: a failure leaves it with status 1.
echo "$ctest_patterns" | while IFS= read -r pattern; do
    [ -n "$pattern" ] || continue
    listed=$("$ctest" --test-dir "$binary_dir" -N -R "$pattern" | sed -n 's/^Total Tests: //p')
    if [ "${listed:-0}" -eq 0 ]; then
        echo "$name: ctest -R '$pattern' matches no test"
        exit 1
    fi
    echo "$name: ctest -R '$pattern' matches $listed tests"
done || failed=1
patterns=$(printf '%s\n' "$ctest_patterns" | grep -c . || true)

echo "$gtest_lines" | while read -r program filter; do
    [ -n "$program" ] || continue
    if [ ! -x "$binary_dir/$program" ]; then
        echo "$name: --gtest_filter='$filter': no test program $program in the build"
        exit 1
    fi
    # shellcheck disable=SC2086 # the emulator's words
    listed=$(${PATHTRACE_EMULATOR:-} "$binary_dir/$program" --gtest_list_tests --gtest_filter="$filter" | grep -c '^  ' || true)
    if [ "$listed" -eq 0 ]; then
        echo "$name: $program --gtest_filter='$filter' lists no test"
        exit 1
    fi
    echo "$name: $program --gtest_filter='$filter' lists $listed tests"
done || failed=1
filters=$(printf '%s\n' "$gtest_lines" | grep -c . || true)

if [ "$patterns" -eq 0 ] || [ "$filters" -eq 0 ]; then
    echo "$name: no line of the form ctest ... -R 'PATTERN' ($patterns) or PROGRAM --gtest_filter='PATTERN' ($filters)"
    failed=1
fi
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "$name: each of its test patterns picks a test"
