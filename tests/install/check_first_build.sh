#!/bin/sh
# Usage: check_first_build.sh CMAKE SOURCE_DIR
# Configures SOURCE_DIR in a scratch directory where GoogleTest is found and
# builds what a plain build makes (ALL), as the README's build-and-run
# command does; passes when the five programs are there and nothing of the
# tests or the benchmark was compiled.
set -eu
cmake=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/install/scratch_build.sh
. "$(dirname "$0")/scratch_build.sh"
configure_plain "$scratch/configure.log" "configure failed" "$cmake" -S "$source" -B "$scratch"
# Without the tests configured, nothing below would prove anything.
if [ ! -f "$scratch/tests/CTestTestfile.cmake" ]; then
    cat "$scratch/configure.log" >&2
    echo "GoogleTest was not found, so the tests are not configured" >&2
    exit 1
fi
logged "$scratch/build.log" "the plain build failed" "$cmake" --build "$scratch" -j 2
status=0
programs_made "$scratch" || status=1
compiled=$(find "$scratch/tests" "$scratch/bench" -name '*.o')
if [ -n "$compiled" ]; then
    printf '%s\n' "$compiled" >&2
    echo "the plain build compiled objects of the tests or the benchmark" >&2
    status=1
fi
[ $status -eq 0 ] && echo "a plain build makes the programs and compiles no test"
exit $status
