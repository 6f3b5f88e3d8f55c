#!/bin/sh
# Usage: check_package_refused.sh CPACK BUILD_DIR
# Passes when cpack refuses to package the sanitizer build BUILD_DIR: it
# fails, says why, and leaves no package behind.
set -eu
cpack=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if (cd "$build" && "$cpack" -G DEB -B "$scratch" >"$scratch/log" 2>&1); then
    cat "$scratch/log" >&2
    echo "cpack packaged a sanitizer build" >&2
    exit 1
fi
if ! grep -q 'a sanitizer build is not packaged' "$scratch/log"; then
    cat "$scratch/log" >&2
    echo "cpack failed without saying that a sanitizer build is not packaged" >&2
    exit 1
fi
if [ -n "$(find "$scratch" -name '*.deb')" ]; then
    echo "cpack left a package behind" >&2
    exit 1
fi
echo "cpack refuses to package the sanitizer build"
