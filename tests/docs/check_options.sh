#!/usr/bin/env bash
# Usage: check_options.sh PAGE PROGRAM
# Compares the option letters of PAGE with those that PROGRAM knows. The
# program is asked about every letter and digit alone: the option parser
# says "invalid option" for one it does not know and "requires an argument"
# for one that takes a value; one that it knows without a value draws no
# word. The page lists them twice, in its SYNOPSIS (a group of letters
# followed by an italic word takes that value) and in the tags of its
# Options subsection (a tag with an italic word takes a value); each list
# must hold the same letters, taking a value or not, as the program.
# With PATHTRACE_EMULATOR set, the program runs under it.
set -euo pipefail
export LC_ALL=C

page=$1 file=$2
name=$(basename "$page")

ask() {
    if [ -n "${PATHTRACE_EMULATOR:-}" ]; then
        # shellcheck disable=SC2086 # the emulator's words
        $PATHTRACE_EMULATOR -0 "$(basename "$file")" "$file" "$@"
    else
        "$file" "$@"
    fi
}

known_flags='' known_values=''
for letter in {a..z} {A..Z} {0..9}; do
    said=$(ask "-$letter" 2>&1 >/dev/null) || true
    case $said in
    *"invalid option"*) ;;
    *"requires an argument"*) known_values+=$letter ;;
    "") known_flags+=$letter ;;
    *) echo "$name: -$letter draws an unexpected word: $said"; exit 1 ;;
    esac
done

# The letters of the page: lines "flags LETTERS" and "values LETTERS" for
# the synopsis and the options subsection.
listed=$(awk '
function letters(s,    out) {
    out = ""
    while (match(s, /\\-[A-Za-z0-9]+/)) {
        out = out substr(s, RSTART + 2, RLENGTH - 2)
        s = substr(s, RSTART + RLENGTH)
    }
    return out
}
/^\.SH/ { synopsis = $0 ~ /^\.SH SYNOPSIS/; options = 0 }
/^\.SS/ { options = $0 ~ /^\.SS Options/ }
synopsis && pending != "" {
    kind = $0 ~ /^\.I/ ? "values" : "flags"
    print "synopsis", kind, pending
    pending = ""
}
synopsis && /^\.RB/ && letters($0) != "" { pending = letters($0) }
options && /^\.TP/ { tag = 1; next }
options && tag {
    tag = 0
    kind = ($0 ~ /\\fI/ || $0 ~ /^\.BI/) ? "values" : "flags"
    print "options", kind, letters($0)
}
' "$page")

# sorted LETTERS: the letters one a line, in order.
sorted() {
    printf '%s' "$1" | fold -w 1 | sort
}

failed=0
for where in synopsis options; do
    for kind in flags values; do
        page_letters=$(awk -v where=$where -v kind=$kind '$1 == where && $2 == kind { printf "%s", $3 }' <<<"$listed")
        known=known_$kind
        if [ "$(sorted "$page_letters")" != "$(sorted "${!known}")" ]; then
            echo "$name: the letters that $(basename "$file") knows $([ $kind = values ] && echo with || echo without) a value (expected) and those of its $where (actual):"
            diff -u --label expected --label actual <(sorted "${!known}") <(sorted "$page_letters") || true
            failed=1
        fi
    done
done
if [ "$failed" -ne 0 ]; then
    exit 1
fi
echo "$name: its synopsis and options list the letters that the program knows, with and without a value"
