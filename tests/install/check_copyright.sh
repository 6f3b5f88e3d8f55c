#!/bin/sh
# Usage: check_copyright.sh LICENSE COPYRIGHT
# Passes when the Debian copyright file COPYRIGHT, in the machine-readable
# format, says what LICENSE says: its field Copyright holds the copyright
# lines of LICENSE (its first paragraph, without "Copyright (c) "), and its
# ISC licence paragraph the rest, one blank in front, " ." for an empty
# line.
set -eu
licence=$1
copyright=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
sed -n '1,/^$/{/^$/d;s/^Copyright (c) //;p}' "$licence" >"$scratch/holders.wanted"
sed -n '/^Copyright: /,/^[^ ]/{/^Copyright: /{s///;p;d};/^ /{s/^ //;p}}' "$copyright" >"$scratch/holders.found"
sed '1,/^$/d' "$licence" >"$scratch/terms.wanted"
sed -n '/^License: ISC$/,${/^License: /d;s/^ //;s/^\.$//;p}' "$copyright" >"$scratch/terms.found"
for part in holders terms; do
    if ! diff -u --label expected --label actual "$scratch/$part.wanted" "$scratch/$part.found" >&2; then
        echo "$copyright: its $part (actual) differ from those of $licence (expected)" >&2
        status=1
    fi
done
if [ "$(head -n 1 "$copyright")" != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]; then
    echo "$copyright: not in the machine-readable format" >&2
    status=1
fi
[ $status -eq 0 ] && echo "$copyright says what $licence says"
exit $status
