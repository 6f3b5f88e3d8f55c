#!/bin/sh
# Usage: memcheck_entry.sh COMMAND [ARGUMENT...]
# Runs one memcheck entry's COMMAND, its output passed through, and passes
# only where COMMAND exits 0 and printed, at the end of a line,
# "memcheck: N runs under valgrind, no finding" with N above 0: the line of
# a run that passed after valgrind checked its programs. Any other status
# of COMMAND is the entry's own (77, a skip, included). A listing of a test
# program's tests (--gtest_list_tests) runs as it is.
set -u
case " $* " in
*" --gtest_list_tests "*) exec "$@" ;;
esac
[ "$#" -gt 0 ] || { echo "usage: memcheck_entry.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
{
    status=0
    "$@" 2>&1 || status=$?
    echo "$status" >"$dir/status"
} | tee "$dir/output"
status=$(cat "$dir/status" 2>/dev/null) || status=
if [ -z "$status" ]; then
    echo "memcheck: $1 left no exit status"
    exit 1
fi
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
if ! grep -Eq 'memcheck: [1-9][0-9]* runs under valgrind, no finding$' "$dir/output"; then
    echo "memcheck: $1 exited 0 without the line \"memcheck: N runs under valgrind, no finding\": valgrind checked nothing that it ran"
    exit 1
fi
