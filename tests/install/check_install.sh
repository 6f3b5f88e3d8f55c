#!/bin/sh
# Usage: check_install.sh CMAKE SOURCE_DIR BUILD_DIR EXPECTED_FILES
# Configures and builds SOURCE_DIR afresh in a scratch directory (the tests
# off), then installs that tree twice as the README says, once with DESTDIR
# and the prefix /usr, once with a prefix alone; each time exactly the files
# listed in EXPECTED_FILES (relative to the prefix) must be there, with the
# modes that the README gives them (the programs 0755, the pages and the
# documents 0644), and an installed program must run. After each install
# the target uninstall must remove every file of it again, and the
# project's documentation directory with them; but where a file of someone
# else's was put there (in the first install), that file and its directory
# must stay. The install manifest of BUILD_DIR, which belongs to the user's
# own install, is never written.
set -eu
cmake=$1
source=$2
build=$3
expected=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

manifest=$build/install_manifest.txt
manifest_before=$(cksum "$manifest" 2>/dev/null || echo absent)

# shellcheck source=tests/install/scratch_build.sh
. "$(dirname "$0")/scratch_build.sh"
tree=$scratch/build
configure_plain "$scratch/configure.log" "the scratch configure failed" \
    "$cmake" -S "$source" -B "$tree" -DPATHTRACE_TESTS=OFF
logged "$scratch/build.log" "the scratch build failed" "$cmake" --build "$tree" -j 2

# check_tree TOP PREFIX: TOP holds an install whose prefix is TOP/PREFIX.
check_tree() {
    top=$1
    prefix=$2
    (cd "$top" && find . ! -type d | sed 's|^\./||' | sort) >"$scratch/found"
    sed "s|^|$prefix/|" "$expected" | sort >"$scratch/wanted"
    if ! diff -u --label expected --label actual "$scratch/wanted" "$scratch/found" >&2; then
        echo "install into $top: wrong set of files" >&2
        status=1
    fi
    while read -r file; do
        case $file in
        bin/*) wanted=755 ;;
        *) wanted=644 ;;
        esac
        mode=$(stat -c %a "$top/$prefix/$file") || { status=1; continue; }
        [ "$mode" = "$wanted" ] || { echo "$file: mode $mode, not $wanted" >&2; status=1; }
    done <"$expected"
    if [ -n "$(find "$top" -perm -4000 -o -perm -2000)" ]; then
        echo "install into $top: set-user-ID or set-group-ID files" >&2
        status=1
    fi
    # A cross build's program runs under its emulator (words of its own).
    # shellcheck disable=SC2086
    out=$(${PATHTRACE_EMULATOR:-} "$top/$prefix/bin/trace-flags" -d 3 2>&1) || true
    if [ "$out" != "index = 3" ]; then
        echo "installed trace-flags -d 3 printed: $out" >&2
        status=1
    fi
}

# uninstall TOP PREFIX DESTDIR [FOREIGN]: the target uninstall, given the
# DESTDIR of the install, leaves no file under TOP, nor the project's
# documentation directory; with FOREIGN, a file of that name is put in that
# directory first, and it must leave that file and the directory.
uninstall() {
    top=$1
    prefix=$2
    docdir=$top/$prefix/share/doc/pathtrace
    foreign=
    [ $# -lt 4 ] || { foreign=$docdir/$4; echo "not the project's" >"$foreign"; }
    DESTDIR=$3 "$cmake" --build "$tree" --target uninstall >"$scratch/uninstall.log" 2>&1 || {
        cat "$scratch/uninstall.log" >&2
        echo "uninstall from $top failed" >&2
        status=1
        return
    }
    if [ -n "$foreign" ]; then
        left=$(find "$top" ! -type d ! -path "$foreign")
        [ -f "$foreign" ] || { echo "uninstall removed $foreign, which it did not install" >&2; status=1; }
        rm -f "$foreign"
    else
        left=$(find "$top" ! -type d -o -path "$docdir")
    fi
    if [ -n "$left" ]; then
        printf '%s\n' "$left" >&2
        echo "uninstall left these under $top" >&2
        status=1
    fi
}

DESTDIR=$scratch/dest "$cmake" --install "$tree" --prefix /usr >/dev/null
check_tree "$scratch/dest" usr
uninstall "$scratch/dest" usr "$scratch/dest" notes

"$cmake" --install "$tree" --prefix "$scratch/opt/pathtrace" >/dev/null
check_tree "$scratch/opt" pathtrace
uninstall "$scratch/opt" pathtrace ""

if [ "$(cksum "$manifest" 2>/dev/null || echo absent)" != "$manifest_before" ]; then
    echo "$manifest was written" >&2
    status=1
fi

[ $status -eq 0 ] &&
    echo "both installs hold the programs, their pages, LICENSE and NEWS.md with their modes, and uninstall removes them alone"
exit $status
