#!/bin/sh
# Usage: check_no_gtest.sh CMAKE SOURCE_DIR
# Configures SOURCE_DIR in a scratch directory as where GoogleTest is absent,
# with no option and so no -Werror, and passes when the configure says in
# one line that the tests are off, the programs build, and no test is
# generated.
set -eu
cmake=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/install/scratch_build.sh
. "$(dirname "$0")/scratch_build.sh"
configure_plain "$scratch/configure.log" "configure failed without GoogleTest" \
    "$cmake" -S "$source" -B "$scratch" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
if [ "$(grep -c 'the tests are off' "$scratch/configure.log")" -ne 1 ]; then
    cat "$scratch/configure.log" >&2
    echo "configure did not say once that the tests are off" >&2
    exit 1
fi
if grep -E -q -- '-Werror( |")' "$scratch/compile_commands.json"; then
    echo "a plain configure compiles with -Werror" >&2
    exit 1
fi
logged "$scratch/build.log" "the programs do not build without GoogleTest" \
    "$cmake" --build "$scratch" -j 2 --target realpath-plain realpath-follow mapped-path-pathfile \
    mapped-path-named trace-flags
programs_made "$scratch"
if [ -e "$scratch/tests" ]; then
    echo "the tests are configured without GoogleTest" >&2
    exit 1
fi
echo "without GoogleTest the programs build and the tests are off"
