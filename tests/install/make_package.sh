#!/bin/sh
# Usage: make_package.sh CMAKE BUILD_DIR DEB
# Makes the Debian package of BUILD_DIR as the README says, with the
# package target (cmake --build BUILD_DIR --target package), and passes
# when it wrote DEB. It packages under umask 002, so that any mode taken
# from the umask shows in the package, and removes DEB first, so that an
# older package cannot stand in for it.
set -eu
cmake=$1
build=$2
deb=$3
if [ -z "$deb" ]; then
    echo "the package's architecture was not known when the build was configured (dpkg-architecture)" >&2
    exit 1
fi
rm -f "$deb"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
(umask 002 && "$cmake" --build "$build" --target package >"$log" 2>&1) || {
    cat "$log" >&2
    echo "cmake --build $build --target package failed" >&2
    exit 1
}
if [ ! -f "$deb" ]; then
    cat "$log" >&2
    echo "the package target wrote no $deb" >&2
    exit 1
fi
echo "the package target wrote $deb"
