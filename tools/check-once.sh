#!/usr/bin/env bash
# Usage: tools/check-once.sh [PRESETS [BUILD]]
# The tests labelled "once" read nothing that differs from one build to
# another, so one build runs them: the release test preset must run every
# test of build/release with that label, every other test preset must run
# none of the tests so labelled in its tree, and a test labelled so in any
# tree must be one of the release tree's, or it would run nowhere. The
# tests labelled "bench" judge timings, so they run alone: the test preset
# bench must run them, and no other preset any. PRESETS
# is the CMakePresets.json (default: the tree's), BUILD the directory of
# the build trees (default: build/ of the tree); a preset whose tree is not
# configured there is named and left out. Each preset's filter is CTest's
# own (ctest --preset NAME -N), in a scratch copy of the presets whose
# trees are those of BUILD, so that nothing is written into them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
presets=${1:-$top/CMakePresets.json}
build=$(cd "${2:-$top/build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$presets" "$scratch/CMakePresets.json"
mkdir "$scratch/build"
for tree in "$build"/*/CTestTestfile.cmake; do
    [ -f "$tree" ] || continue
    tree=$(dirname "$tree")
    ln -s "$tree" "$scratch/build/$(basename "$tree")"
done

# names: the test names of a listing of ctest -N, sorted.
names() {
    sed -n 's/^ *Test *#[0-9]*: //p' | sort
}
# listing ARGS...: ctest -N in the scratch copy, its JUnit file there.
listing() {
    (cd "$scratch" && ctest -N --output-junit "$scratch/junit.xml" "$@")
}
[ -f "$build/release/CTestTestfile.cmake" ] || { echo "$0: no configured $build/release" >&2; exit 1; }
# -FA: the labelled tests alone, without the setups of their fixtures,
# which CTest adds to a selection.
release_once=$(ctest --test-dir "$build/release" -N -L '^once$' -FA '.*' | names)
[ -n "$release_once" ] || { echo "$0: no test of $build/release is labelled once" >&2; exit 1; }
failed=0
checked=0
for preset in $(cd "$scratch" && ctest --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p'); do
    # The tree of the preset, as CTest resolves it: build/NAME of the copy,
    # a link to the tree of BUILD where that is configured.
    tree=$(listing --preset "$preset" | sed -n 's/^Test project //p')
    name=$(basename "$tree")
    if ! [ "$tree" -ef "$scratch/build/$name" ] || [ ! -f "$build/$name/CTestTestfile.cmake" ]; then
        echo "$preset: no configured tree in $build, not checked"
        continue
    fi
    ran=$(listing --preset "$preset" | names)
    once=$(ctest --test-dir "$build/$name" -N -L '^once$' -FA '.*' | names)
    if [ "$preset" = release ]; then
        wrong=$(comm -23 <(echo "$once") <(echo "$ran"))
        [ -z "$wrong" ] || { echo "labelled once, but the release preset runs none of: $wrong" | paste -s -d ' '; failed=1; }
    else
        wrong=$(comm -12 <(echo "$once") <(echo "$ran"))
        [ -z "$wrong" ] || { echo "labelled once, but the preset $preset runs them too: $wrong" | paste -s -d ' '; failed=1; }
        wrong=$(comm -23 <(echo "$once") <(echo "$release_once"))
        [ -z "$wrong" ] || { echo "labelled once in $build/$name, but no test of the release build, so run nowhere: $wrong" | paste -s -d ' '; failed=1; }
    fi
    # The benchmark's label: the preset bench alone runs it.
    bench=$(ctest --test-dir "$build/$name" -N -L '^bench$' -FA '.*' | names)
    if [ "$preset" = bench ]; then
        wrong=$(comm -23 <(echo "$bench") <(echo "$ran"))
        if [ -z "$bench" ] || [ -n "$wrong" ]; then
            echo "labelled bench, but the preset bench runs none of: ${wrong:-(no such test)}" | paste -s -d ' '
            failed=1
        fi
    else
        wrong=$(comm -12 <(echo "$bench") <(echo "$ran"))
        [ -z "$wrong" ] || { echo "labelled bench, but the preset $preset runs them beside others: $wrong" | paste -s -d ' '; failed=1; }
    fi
    checked=$((checked + 1))
    [ "$preset" != release ] || release_checked=1
done
# Without the release preset's own listing nothing above is proven.
[ -n "${release_checked-}" ] || { echo "$0: the release preset's tree was not checked" >&2; failed=1; }
[ "$failed" -eq 0 ] || exit 1
echo "the $(echo "$release_once" | wc -l) tests labelled once run in the release preset alone ($checked presets checked)"
