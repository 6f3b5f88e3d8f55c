#!/usr/bin/env bash
# Static checks: shellcheck on every shell script of the tree (a tracked
# file named *.sh or starting with a #! line that runs sh or bash), at its
# default level; clang-tidy with the checks of .clang-tidy and cppcheck on
# the programs' sources. Fails on any finding.
# Needs a configured build with compile_commands.json (default: build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

scripts=()
while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    if [[ $file == *.sh ]] ||
        head -n 1 "$file" | grep -q -E '^#![[:space:]]*[^[:space:]]*(/|env[[:space:]]+)(ba)?sh([[:space:]]|$)'; then
        scripts+=("$file")
    fi
done < <(git ls-files -z --cached --others --exclude-standard)
echo "shellcheck on ${#scripts[@]} scripts"
shellcheck "${scripts[@]}"
sources=$(git ls-files 'resolve/*.cpp' 'mapped_path/*.cpp' 'trace_flags/*.cpp')

echo "clang-tidy on $(echo "$sources" | wc -w) sources"
# shellcheck disable=SC2086
clang-tidy -p "$build" --quiet $sources

echo "cppcheck"
includes=()
for subsystem in resolve mapped_path trace_flags; do
    [ -d "$subsystem" ] && includes+=(-I "$subsystem")
done
# shellcheck disable=SC2086
cppcheck --quiet --error-exitcode=1 --std=c++20 --language=c++ \
    --enable=warning,portability,performance --inline-suppr \
    --suppress=missingIncludeSystem "${includes[@]}" $sources
echo "static checks: no finding"
