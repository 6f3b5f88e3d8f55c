#!/bin/sh
# Usage: check_install.sh CMAKE BUILD_DIR EXPECTED_FILES
# Installs BUILD_DIR twice into a scratch directory, once with DESTDIR and
# the prefix /usr, once with a prefix alone, and checks each time that
# exactly the files listed in EXPECTED_FILES (relative to the prefix) are
# there, with the programs executable and nothing set-user-ID, and that an
# installed program runs.
set -eu
cmake=$1
build=$2
expected=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# check_tree TOP PREFIX: TOP holds an install whose prefix is TOP/PREFIX.
check_tree() {
    top=$1
    prefix=$2
    (cd "$top" && find . ! -type d | sed 's|^\./||' | sort) >"$scratch/found"
    sed "s|^|$prefix/|" "$expected" | sort >"$scratch/wanted"
    if ! diff -u "$scratch/wanted" "$scratch/found" >&2; then
        echo "install into $top: wrong set of files (- wanted, + found)" >&2
        status=1
    fi
    while read -r file; do
        case $file in
        bin/*) [ -x "$top/$prefix/$file" ] || { echo "$file: not executable" >&2; status=1; } ;;
        esac
    done <"$expected"
    if [ -n "$(find "$top" -perm -4000 -o -perm -2000)" ]; then
        echo "install into $top: set-user-ID or set-group-ID files" >&2
        status=1
    fi
    out=$("$top/$prefix/bin/trace-flags" -d 3 2>&1) || true
    if [ "$out" != "index = 3" ]; then
        echo "installed trace-flags -d 3 printed: $out" >&2
        status=1
    fi
}

DESTDIR=$scratch/dest "$cmake" --install "$build" --prefix /usr >/dev/null
check_tree "$scratch/dest" usr

"$cmake" --install "$build" --prefix "$scratch/opt/pathtrace" >/dev/null
check_tree "$scratch/opt" pathtrace

[ $status -eq 0 ] && echo "both installs hold the programs, their pages, LICENSE and NEWS.md"
exit $status
