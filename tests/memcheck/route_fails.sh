#!/bin/sh
# Usage: route_fails.sh [--reason ERE]... COMMAND [ARGUMENT...]
# The self-test of a memcheck route: COMMAND, a memcheck entry's command
# fed a plant, must fail. Passes only where COMMAND exits with a status
# other than 0 and 77 (a skip), each ERE matches a line of its output, and
# no line says "memcheck: N runs under valgrind, no finding": a run that
# failed must not claim that memcheck passed it.
set -u
reasons=
while [ "${1:-}" = --reason ]; do
    [ "$#" -ge 2 ] || { echo "route_fails.sh: --reason without an ERE" >&2; exit 2; }
    reasons="$reasons$2
"
    shift 2
done
[ "$#" -gt 0 ] || { echo "usage: route_fails.sh [--reason ERE]... COMMAND [ARGUMENT...]" >&2; exit 2; }
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
status=0
"$@" >"$dir/output" 2>&1 || status=$?
cat "$dir/output"
failed=0
case $status in
0 | 77)
    echo "route_fails.sh: the route exited $status on its plant: it must fail"
    failed=1
    ;;
esac
printf '%s' "$reasons" >"$dir/reasons"
while IFS= read -r reason; do
    if ! grep -Eq -e "$reason" "$dir/output"; then
        echo "route_fails.sh: no line of the route's output matches: $reason"
        failed=1
    fi
done <"$dir/reasons"
if grep -Eq 'memcheck: [0-9]+ runs under valgrind, no finding' "$dir/output"; then
    echo "route_fails.sh: the route failed, yet claims that memcheck passed it"
    failed=1
fi
if [ "$failed" -eq 0 ]; then
    echo "route_fails.sh: the route failed (status $status), for the reason named"
fi
exit "$failed"
