#!/bin/sh
# Usage: fails_with.sh PATTERN... -- COMMAND [ARG...]
# The test of a check on a planted fault: passes when COMMAND fails (exits
# with a status from 1 to 125: not 0, and not a crash or a command not
# found) and its output, standard error included, has a line that matches
# each PATTERN (an extended regular expression).
set -u
patterns=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    patterns="$patterns$1
"
    shift
done
if [ $# -lt 2 ]; then
    echo "usage: fails_with.sh PATTERN... -- COMMAND [ARG...]" >&2
    exit 2
fi
shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
failed=0
if [ "$status" -eq 0 ] || [ "$status" -gt 125 ]; then
    echo "fails_with.sh: $1 exited with $status, not a failure of its own"
    failed=1
fi
while IFS= read -r pattern; do
    [ -n "$pattern" ] || continue
    if ! printf '%s\n' "$output" | grep -qE -- "$pattern"; then
        echo "fails_with.sh: no line of its output matches: $pattern"
        failed=1
    fi
done <<PATTERNS
$patterns
PATTERNS
exit "$failed"
