#!/usr/bin/env bash
# Static checks: shellcheck on every shell script of the tree (a tracked
# file named *.sh or starting with a #! line that runs sh or bash), at its
# default level; clang-tidy with the checks of .clang-tidy and cppcheck on
# the programs' sources; and no package mirror's host named in a tracked
# file. Fails on any finding.
# Needs a configured build with compile_commands.json (default: build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

# The tools read the archive from the host's apt (tools/host-mirror.sh):
# no file of the tree names a mirror, neither a host of Debian's own
# domain but its web site nor any address in a line of apt sources.
echo "no mirror host in the tree"
debian_host='(^|[^a-z0-9.-])([a-z0-9-]+\.)*debian\.org'
apt_source='(^|[^a-z])deb(-src)?[[:space:]]+(\[[^]]*\][[:space:]]+)?[a-z+]+://[a-z0-9]'
if git grep --untracked -n -I -E -e "$debian_host" -e "$apt_source" |
    grep -v -E '(^|[^a-z0-9.-])www\.debian\.org/'; then
    echo "static checks: the lines above name a package mirror; read the host's apt sources" >&2
    exit 1
fi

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
