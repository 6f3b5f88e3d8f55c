#!/bin/sh
# Usage: check_manual.sh PAGE
# Passes when PAGE renders as a manual page without a single warning.
set -eu
page=$1
messages=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || {
    echo "$page: groff failed" >&2
    [ -z "$messages" ] || printf '%s\n' "$messages" >&2
    exit 1
}
if [ -n "$messages" ]; then
    printf '%s\n' "$messages" >&2
    exit 1
fi
echo "$page renders without warnings"
