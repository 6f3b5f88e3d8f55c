#!/usr/bin/env bash
# Usage: check_first_build.sh CMAKE SOURCE_DIR
# Runs the README's build-and-run command, read from SOURCE_DIR/README.md as
# tools/check-fresh-machine.sh reads it, from the top of a scratch copy of
# SOURCE_DIR (without its build trees), with the cmake of CMAKE first on the
# PATH. Passes when the command succeeds where GoogleTest is found, the five
# programs are in the preset's build tree, and nothing of the tests or the
# benchmark was compiled.
set -euo pipefail
cmake=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/install/scratch_build.sh
. "$(dirname "$0")/scratch_build.sh"
# shellcheck source=tools/readme-sections.sh
. "$source/tools/readme-sections.sh"

readme=$(cat "$source/README.md")
readme_name=$source/README.md
read_entry "Build and run" 1
command=${commands[0]}
# In a cross build, the program that the command runs runs under the
# build's emulator (its words separated by blanks), as the tests' do.
if [ -n "${PATHTRACE_EMULATOR:-}" ]; then
    command=${command//"&& ./build/"/"&& $PATHTRACE_EMULATOR ./build/"}
fi

copy=$scratch/clone
mkdir "$copy"
# Each entry of the top but the build trees and git's: tar would fail where a
# build running beside this one changes the top directory as it is read.
shopt -s dotglob nullglob
for entry in "$source"/*; do
    case ${entry##*/} in
        build | .git) ;;
        *) cp -a "$entry" "$copy/" ;;
    esac
done
echo "in a copy of $source: $command"
PATH=$(dirname "$cmake"):$PATH
configure_plain "$scratch/command.log" "the README's build-and-run command failed" \
    sh -c "cd \"\$1\" && $command" sh "$copy"
# The tree that the command built: the one that holds the program it ran.
tree=$(find "$copy/build" -name CMakeCache.txt -exec dirname {} \;)
if [ "$(printf '%s\n' "$tree" | grep -c .)" -ne 1 ]; then
    cat "$scratch/command.log" >&2
    echo "the command made not one build tree in build/ but: ${tree:-none}" >&2
    exit 1
fi
# Without the tests configured, nothing below would prove anything.
if [ ! -f "$tree/tests/CTestTestfile.cmake" ]; then
    cat "$scratch/command.log" >&2
    echo "GoogleTest was not found, so the tests are not configured" >&2
    exit 1
fi
status=0
programs_made "$tree" || status=1
compiled=$(find "$tree/tests" "$tree/bench" -name '*.o')
if [ -n "$compiled" ]; then
    printf '%s\n' "$compiled" >&2
    echo "the README's build-and-run command compiled objects of the tests or the benchmark" >&2
    status=1
fi
[ $status -eq 0 ] &&
    echo "the README's build-and-run command makes the programs and compiles no test"
exit $status
