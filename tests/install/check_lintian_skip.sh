#!/bin/sh
# Usage: check_lintian_skip.sh CHECK_LINTIAN
# Runs CHECK_LINTIAN where lintian is not on the PATH and passes when it
# says so and exits 77 (skipped), or 1 where CI=true (and only there). The
# PATH holds nothing but an empty directory.
set -eu
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/empty"

failed=0
for ci in unset false true; do
    expected=77
    [ $ci != true ] || expected=1
    status=0
    if [ $ci = unset ]; then
        env -u CI PATH="$scratch/empty" /bin/sh "$check" none.deb >"$scratch/out" 2>&1 || status=$?
    else
        env CI=$ci PATH="$scratch/empty" /bin/sh "$check" none.deb >"$scratch/out" 2>&1 || status=$?
    fi
    if [ $status -ne $expected ] || ! grep -qxF "skipped: lintian is not installed" "$scratch/out"; then
        echo "CI $ci: want status $expected and \"skipped: lintian is not installed\", got status $status and:"
        cat "$scratch/out"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "without lintian the check skips, and fails where CI=true"
exit $failed
