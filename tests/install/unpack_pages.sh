#!/bin/sh
# Usage: unpack_pages.sh PAGES_DIR OUT_DIR PAGE...
# Copies each installed manual page PAGE (NAME.1) of PAGES_DIR into
# OUT_DIR, unpacked where it is installed gzipped (NAME.1.gz), for the
# checks of the pages; fails where a page is not installed.
set -eu
pages=$1
out=$2
shift 2
rm -rf "$out"
mkdir -p "$out"
status=0
for page in "$@"; do
    if [ -f "$pages/$page.gz" ]; then
        gzip -dc "$pages/$page.gz" >"$out/$page"
    elif [ -f "$pages/$page" ]; then
        cp "$pages/$page" "$out/$page"
    else
        echo "no page $page installed in $pages (neither $page.gz nor $page)" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "$# pages installed in $pages"
exit $status
