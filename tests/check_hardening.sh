#!/bin/sh
# Usage: check_hardening.sh PROGRAM [dynamic|static] [fortified|unfortified]
# Passes when PROGRAM calls fortified C library functions (__*_chk), unless
# said to be unfortified, and, unless static, is linked to bind every
# symbol at start (BIND_NOW) with its relocations read-only after
# (GNU_RELRO).
set -eu
program=$1
mode=${2:-dynamic}
fortified=${3:-fortified}
status=0
if [ "$mode" = static ]; then
    symbols=$(nm "$program")
else
    symbols=$(nm -D "$program")
    if ! readelf -d "$program" | grep -E -q '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW'; then
        echo "$program: not linked with -z now" >&2
        status=1
    fi
    if ! readelf -l "$program" | grep -q GNU_RELRO; then
        echo "$program: not linked with -z relro" >&2
        status=1
    fi
fi
if [ "$fortified" = fortified ] && ! printf '%s\n' "$symbols" | grep -E -q ' __[a-z0-9_]+_chk(@|$)'; then
    echo "$program: calls no fortified function (__*_chk)" >&2
    status=1
fi
[ $status -eq 0 ] && echo "$program: $fortified$([ "$mode" = static ] || echo ', bind now')"
exit $status
