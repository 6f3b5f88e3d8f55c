#!/bin/sh
# Usage: memcheck_unit.sh PROGRAM [ARGUMENT...]
# A unit memcheck entry: the test PROGRAM under valgrind's memcheck, which
# fails on any memory error or leak (valgrind's exit status, 99), on a
# failed test (the program's own), and on a descriptor that the program
# leaves open at its exit but those that it inherited. valgrind's report on
# each process (PROGRAM and the children it forks) follows the program's
# output; the descriptors of the children, which GoogleTest's death tests
# leave open as they end, are not looked at, and with
# PATHTRACE_MEMCHECK_DESCRIPTORS=no (the death tests' entries) none are.
set -u
[ "$#" -gt 0 ] || { echo "usage: memcheck_unit.sh PROGRAM [ARGUMENT...]" >&2; exit 2; }
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
# In the background, for its process ID, which names its log, with the
# standard input of this script all the same.
# valgrind 3.24 and later count every descriptor open at exit as an error,
# those inherited included: the program starts with 0 to 2 alone (perl is
# essential to Debian).
exec 3<&0
perl -e 'use POSIX; my $top = POSIX::sysconf(POSIX::_SC_OPEN_MAX) || 1024; $top = 65536 if $top > 65536;
    POSIX::close($_) for 3 .. $top - 1; exec {$ARGV[0]} @ARGV or die "$ARGV[0]: $!\n"' \
    valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --track-fds="${PATHTRACE_MEMCHECK_DESCRIPTORS:-yes}" --vgdb=no --log-file="$dir/log.%p" "$@" <&3 3<&- &
program=$!
exec 3<&-
status=0
wait "$program" || status=$?
# report LOG errors|descriptors: what valgrind reported in LOG: its errors,
# or the descriptors open at exit that were not inherited.
reader=$(dirname "$0")/valgrind_findings.awk
report() {
    awk -v want="$2" -f "$reader" "$1"
}
for log in "$dir"/log.*; do
    [ -e "$log" ] || continue
    [ "$log" = "$dir/log.$program" ] && continue
    findings=$(report "$log" errors)
    [ -z "$findings" ] || printf 'memcheck: in process %s:\n%s\n' "${log##*.}" "$findings"
done
if [ ! -e "$dir/log.$program" ]; then
    echo "memcheck: valgrind left no log of $1 (status $status)"
    exit 1
fi
findings=$(report "$dir/log.$program" errors)
[ -z "$findings" ] || printf 'memcheck: in %s:\n%s\n' "$1" "$findings"
open=$(report "$dir/log.$program" descriptors)
if [ -n "$open" ]; then
    printf 'memcheck: %s left descriptors open at its exit:\n%s\n' "$1" "$open"
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
