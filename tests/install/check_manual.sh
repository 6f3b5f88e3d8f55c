#!/bin/sh
# Usage: check_manual.sh PAGE
# Passes when PAGE renders as a manual page without a single warning, and
# no text line of it leaves a font other than roman in force at its end
# (a \fB or \fI not taken back by \fR or \fP), which groff does not warn
# of: groff itself says which font is in force, after each such line that
# does not go on with \c.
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
open=$(awk '{ print }
    !/^[.\047]/ && !/\\c$/ {
        print ".if !\047\\n[.fn]\047R\047 .tm " FILENAME ":" FNR ": the font \\n[.fn] is left open at the end of the line"
    }' "$page" | groff -man -Tutf8 -z 2>&1)
if [ -n "$open" ]; then
    printf '%s\n' "$open" >&2
    exit 1
fi
echo "$page renders without warnings and closes every font it opens"
