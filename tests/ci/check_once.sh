#!/bin/sh
# Usage: check_once.sh CHECK_ONCE SOURCE_DIR BUILD
# Runs CHECK_ONCE (tools/check-once.sh) on the presets of SOURCE_DIR and on
# copies of them with one fault planted, each time on a directory of trees
# that are all copies of the release tree BUILD: it must pass on the presets as they
# are, and fail where the release preset leaves out the tests labelled once
# (they would run nowhere) and where the other presets run them too.
set -eu
check=$1
presets=$2/CMakePresets.json
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/build"
release=$(cd "$3" && pwd)
# The release tree's lists of tests, copied as the trees of the presets
# release and asan: ctest names a tree by its real path, so links to BUILD
# would name neither where BUILD has another name (a package build's).
(cd "$release" && find . -name CTestTestfile.cmake) | while IFS= read -r file; do
    for tree in release asan; do
        mkdir -p "$scratch/build/$tree/$(dirname "$file")"
        cp "$release/$file" "$scratch/build/$tree/$file"
    done
done
failed=0

# plant NAME FROM TO: the presets with the first FROM made TO, in NAME.json;
# fails where they hold no FROM.
plant() {
    grep -qF "$2" "$presets" || { echo "$presets holds no '$2' to plant a fault in"; exit 1; }
    awk -v from="$2" -v to="$3" '!done && (i = index($0, from)) {
        $0 = substr($0, 1, i - 1) to substr($0, i + length(from)); done = 1 } 1' "$presets" >"$scratch/$1.json"
}
# run NAME WANTED WORDS: the check on NAME.json exits with WANTED (0 or not
# 0), and, where it fails, says WORDS.
run() {
    status=0
    "$check" "$scratch/$1.json" "$scratch/build" >"$scratch/out" 2>&1 || status=$?
    if { [ "$2" = 0 ] && [ "$status" -ne 0 ]; } || { [ "$2" != 0 ] && [ "$status" -eq 0 ]; } ||
        ! grep -qF "$3" "$scratch/out"; then
        echo "$1: wanted status $2 and '$3', got status $status and:"
        sed 's/^/    /' "$scratch/out"
        failed=1
    fi
}
cp "$presets" "$scratch/as-is.json"
run as-is 0 "run in the release preset alone (3 presets checked)"
plant release-excludes '"label": "^bench$"' '"label": "^(once|bench)$"'
run release-excludes 1 "labelled once, but the release preset runs none of: "
plant others-run '"label": "^(once|bench)$"' '"label": "^bench$"'
run others-run 1 "labelled once, but the preset asan runs them too: "
plant bench-beside '"label": "^(once|bench)$"' '"label": "^once$"'
run bench-beside 1 "labelled bench, but the preset asan runs them beside others: bench.verdict"
plant release-runs-bench '"label": "^bench$"' '"label": "^nothing$"'
run release-runs-bench 1 "labelled bench, but the preset release runs them beside others: bench.verdict"
[ "$failed" -ne 0 ] || echo "check-once.sh fails where a test labelled once runs nowhere, or twice, and where the benchmark runs beside others"
exit "$failed"
