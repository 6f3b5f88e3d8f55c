#!/bin/sh
# Usage: check_linkage.sh PROGRAM [SANITIZED]
# Passes when the dynamic section of PROGRAM needs libc alone; in a sanitizer
# build the sanitizer runtimes are allowed beside it.
set -eu
program=$1
sanitized=${2:-OFF}
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ "$sanitized" = ON ]; then
    needed=$(printf '%s\n' "$needed" | grep -v -E '^lib(asan|ubsan)\.so' || true)
fi
if [ "$needed" != "libc.so.6" ]; then
    echo "$program needs: $(printf '%s ' $needed)" >&2
    exit 1
fi
echo "$program needs libc.so.6 only"
