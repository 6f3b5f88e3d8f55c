#!/bin/sh
# Usage: check_path_line.sh README BINARY_DIR PROGRAM...
# Runs the README's "$ export PATH=..." line, the one that puts the release
# build's directories on the PATH, at the top of a stand-in source tree
# whose build/release holds each PROGRAM where it lies under BINARY_DIR (the
# layout is the same in every build). It passes when the shell then finds
# each program by name in that stand-in, so a directory misspelt in the
# line fails, although the examples check puts the programs on the PATH
# itself.
set -eu
readme=$1 binary_dir=$2
shift 2
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT

lines=$(grep -c '^    \$ export PATH=' "$readme" || true)
if [ "$lines" -ne 1 ]; then
    echo "$readme: $lines example lines '\$ export PATH=...', not one"
    exit 1
fi
line=$(sed -n 's/^    \$ \(export PATH=.*\)/\1/p' "$readme")

for program in "$@"; do
    relative=${program#"$binary_dir"/}
    mkdir -p "$top/build/release/$(dirname "$relative")"
    ln -s "$program" "$top/build/release/$relative"
done

failed=0
for program in "$@"; do
    name=$(basename "$program")
    wanted=$top/build/release/${program#"$binary_dir"/}
    # A shell of its own, at the top of the stand-in, with a PATH that
    # holds none of the programs.
    found=$(cd "$top" && PATH=/usr/bin:/bin sh -c "$line && command -v $name") || found=
    if [ "$found" != "$wanted" ]; then
        echo "$name: after \"$line\" at the top of the tree, found as \"$found\", not $wanted"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "the README's PATH line finds each program of the build by name"
