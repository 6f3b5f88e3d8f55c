#!/bin/sh
# Usage: check_package.sh CPACK BUILD_DIR EXPECTED_FILES
# Builds the Debian package of BUILD_DIR in a scratch directory and checks
# its file list: exactly the files of EXPECTED_FILES under /usr, owned by
# root, programs 0755 and pages 0644. Nothing is installed.
set -eu
cpack=$1
build=$2
expected=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && "$cpack" -G DEB -B "$scratch" >"$scratch/log" 2>&1) || {
    cat "$scratch/log" >&2
    exit 1
}
set -- "$scratch"/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "expected one package, found: $*" >&2
    exit 1
fi
deb=$1

# Mode, owner and name of every entry that is not a directory.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $2, $6 }' | sort -k3 >"$scratch/found"
while read -r file; do
    case $file in
    bin/*) echo "-rwxr-xr-x root/root usr/$file" ;;
    *) echo "-rw-r--r-- root/root usr/$file" ;;
    esac
done <"$expected" | sort -k3 >"$scratch/wanted"
if ! diff -u "$scratch/wanted" "$scratch/found" >&2; then
    echo "$(basename "$deb"): wrong file list (- wanted, + found)" >&2
    exit 1
fi
echo "$(basename "$deb") holds the programs and their pages"
