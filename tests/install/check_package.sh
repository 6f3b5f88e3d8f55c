#!/bin/sh
# Usage: check_package.sh DEB SOURCE_DIR
# Checks what no Debian tool checks in the package DEB that
# dpkg-buildpackage made from SOURCE_DIR: named
# NAME_VERSION_ARCHITECTURE.deb after its fields; the archive's members
# 0644; exactly the files of SOURCE_DIR/tests/install/packaged_files.txt
# under /usr, owned by root, programs and directories 0755 and everything
# else 0644; each manual page, NEWS.md and debian/changelog inside as in
# SOURCE_DIR, gzipped with best compression and neither name nor time in
# the header; the copyright file that of SOURCE_DIR/debian; and as its only
# relation Depends, the C library at the newest version that the programs
# import (nothing for static programs). Nothing is installed.
set -eu
deb=$1
source=$2
expected=$source/tests/install/packaged_files.txt
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
name=$(basename "$deb")
if [ ! -f "$deb" ]; then
    echo "no package $deb" >&2
    exit 1
fi
fields=$(dpkg-deb -f "$deb" Package)_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture)
if [ "$name" != "$fields.deb" ]; then
    echo "$name: not named after its fields ($fields.deb)" >&2
    status=1
fi

odd_members=$(ar tv "$deb" | awk '$1 != "rw-r--r--" || $2 != "0/0"')
if [ -n "$odd_members" ]; then
    printf '%s\n' "$odd_members" >&2
    echo "$name: archive members not 0644 and owned by root" >&2
    exit 1
fi
odd_directories=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')
if [ -n "$odd_directories" ]; then
    printf '%s\n' "$odd_directories" >&2
    echo "$name: directories not 0755 and owned by root" >&2
    exit 1
fi
# Mode, owner and name of every entry that is not a directory.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $2, $6 }' | sort -k3 >"$scratch/found"
while read -r file; do
    case $file in
    bin/*) echo "-rwxr-xr-x root/root usr/$file" ;;
    *) echo "-rw-r--r-- root/root usr/$file" ;;
    esac
done <"$expected" | sort -k3 >"$scratch/wanted"
if ! diff -u --label expected --label actual "$scratch/wanted" "$scratch/found" >&2; then
    echo "$name: wrong file list" >&2
    exit 1
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# Depends: a dynamic program needs the C library at the newest symbol
# version it imports, and nothing else; a static one needs nothing. No other
# relation names a package.
depends=$(dpkg-deb -f "$deb" Depends)
if readelf -d "$root/usr/bin/realpath-plain" | grep -q NEEDED; then
    newest=$(for program in "$root"/usr/bin/*; do readelf -V --wide "$program"; done |
             sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
    if [ -z "$newest" ]; then
        echo "$name: the programs import no GLIBC_ version" >&2
        status=1
    elif [ "$depends" != "libc6 (>= $newest)" ]; then
        echo "$name: Depends is \"$depends\", not \"libc6 (>= $newest)\" (GLIBC_$newest is the newest version the programs import)" >&2
        status=1
    fi
elif [ -n "$depends" ]; then
    echo "$name: static programs, yet Depends is \"$depends\"" >&2
    status=1
fi
for field in Pre-Depends Recommends Suggests Enhances Breaks Conflicts Provides Replaces; do
    value=$(dpkg-deb -f "$deb" "$field")
    if [ -n "$value" ]; then
        echo "$name: $field is \"$value\"" >&2
        status=1
    fi
done

# expect_gzip PACKED ORIGINAL: flags, time and extra flags of the header are
# 0, 0 and 2 (best compression), and PACKED holds ORIGINAL.
expect_gzip() {
    header=$(od -An -tu1 -j3 -N6 "$1" | tr -s ' ' | sed 's/^ //')
    if [ "$header" != "0 0 0 0 0 2" ]; then
        echo "$name: ${1#"$root"/}: gzip header flags, time, extra flags: $header" >&2
        status=1
    fi
    if ! gzip -dc "$1" | cmp -s - "$2"; then
        echo "$name: ${1#"$root"/} does not hold $2" >&2
        status=1
    fi
}
# Each page of the list lies beside the sources of its program.
sed -n 's|^share/man/man1/\(.*\)\.gz$|\1|p' "$expected" >"$scratch/pages"
while read -r packed; do
    page=$(find "$source" -mindepth 2 -maxdepth 2 -name "$packed")
    if [ ! -f "$page" ]; then
        echo "$name: no single page $packed in $source/*/: ${page:-none}" >&2
        status=1
        continue
    fi
    expect_gzip "$root/usr/share/man/man1/$packed.gz" "$page"
done <"$scratch/pages"
doc=$root/usr/share/doc/pathtrace
expect_gzip "$doc/NEWS.md.gz" "$source/NEWS.md"
expect_gzip "$doc/changelog.gz" "$source/debian/changelog"
if ! cmp -s "$doc/copyright" "$source/debian/copyright"; then
    echo "$name: the copyright file is not debian/copyright" >&2
    status=1
fi

[ $status -eq 0 ] && echo "$name holds the programs, their pages, the copyright file and the changelog"
exit $status
