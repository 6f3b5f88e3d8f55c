#!/usr/bin/env bash
# Usage: check_exit_status.sh PAGE PROGRAM FAULT_LIBRARY
# Compares the EXIT STATUS section of PAGE with what PROGRAM does. Each way
# the program can end is made to happen: a run that works, a wrong number of
# arguments, a file that cannot be opened or read, a trace written to
# /dev/full, and for a resolver the stop after a failed return from user 0,
# which FAULT_LIBRARY (preloaded) makes. For each, the first line on standard
# error, its reason left out, must be in the page's entry of the status that
# the run ended with (a silent run needs an entry of its status), and every
# status that the page lists must be one that a run ended with.
# The stop needs root; elsewhere the other runs are compared and the check
# exits 77 (skipped) and says why, or fails where CI=true.
# With PATHTRACE_EMULATOR set, the program runs under it.
set -euo pipefail
export LC_ALL=C

page=$1 file=$2 library=$3
program=$(basename "$file")
name=$(basename "$page")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
skipped=

# run [--full] [VAR=VALUE...] -- ARG...: runs the program, in $work, with
# the variables set for it alone and its trace into /dev/null (/dev/full
# with --full); sets status and message (the first line on standard error).
run() {
    local vars=() emulated=() out=/dev/null
    if [ "$1" = --full ]; then
        out=/dev/full
        shift
    fi
    while [ "$1" != -- ]; do
        vars+=("$1")
        shift
    done
    shift
    # The emulator (static, as the fault tests take it) hands its
    # environment to the program.
    if [ -n "${PATHTRACE_EMULATOR:-}" ]; then
        # shellcheck disable=SC2206 # the emulator's words
        emulated=($PATHTRACE_EMULATOR -0 "$program")
    fi
    status=0
    (cd "$work" && env "${vars[@]}" "${emulated[@]}" "$file" "$@" >"$out" 2>"$work/stderr") || status=$?
    message=$(head -n 1 "$work/stderr")
}

# The page's EXIT STATUS entries, one a line: the status, a blank, and the
# entry's text as the page shows it (fonts, quotes and line breaks gone;
# alternating-font requests join their words without a blank).
entries=$(awk '
/^\.SH/ { inside = $0 ~ /^\.SH "?EXIT STATUS"?$/; next }
!inside { next }
/^\.TP/ { tag = 1; next }
{
    line = $0
    gsub(/\\-/, "-", line); gsub(/\\&/, "", line); gsub(/\\\(aq/, "\047", line); gsub(/\\f[BIRP]/, "", line)
    if (line ~ /^\.(BI|IB|BR|RB|IR|RI) /) {
        rest = substr(line, 5); shown = ""
        while (rest != "") {
            sub(/^ +/, "", rest)
            if (substr(rest, 1, 1) == "\"") {
                end = index(substr(rest, 2), "\"")
                shown = shown substr(rest, 2, end - 1); rest = substr(rest, end + 2)
            } else {
                end = index(rest, " "); if (end == 0) end = length(rest) + 1
                shown = shown substr(rest, 1, end - 1); rest = substr(rest, end)
            }
        }
        line = shown
    } else if (line ~ /^\.[BI] /) {
        line = substr(line, 4); gsub(/"/, "", line)
    } else if (line ~ /^\./) {
        next
    }
    if (tag) { tag = 0; if (status != "") print status, text; status = line; text = ""; next }
    text = text " " line
}
END { if (status != "") print status, text }
' "$page")
if [ -z "$entries" ]; then
    echo "$name: no entries in its EXIT STATUS section"
    exit 1
fi

observed=" "
# ended HOW: compares the run just made, described by HOW, with the page.
ended() {
    local stem=$message listed
    observed="$observed$status "
    # The reason, after the last ": " of a diagnostic, is the system's.
    case $stem in
    *": "*": "*) stem=${stem%: *}: ;;
    esac
    listed=$(awk -v stem="$stem" '{ s = $1; sub(/^[^ ]* +/, ""); gsub(/  +/, " ") } stem == "" || index($0, stem) { print s }' <<<"$entries" | tr '\n' ' ')
    if [ -z "$stem" ]; then
        case " $listed " in
        *" $status "*) ;;
        *) echo "$name: $HOW ends with status $status, which the page does not list"; failed=1 ;;
        esac
    elif [ "$listed" != "$status " ]; then
        echo "$name: $HOW ends with status $status and \"$message\";" \
            "the page's entries that hold \"$stem\": ${listed:-none }"
        failed=1
    fi
}

printf usr/lib >"$work/request"
case $program in
realpath-plain | realpath-follow)
    run -- /; HOW="a resolution" ended
    run --; HOW="no argument" ended
    run -- / / ; HOW="two arguments" ended
    run --full -- /; HOW="a trace into /dev/full" ended
    if [ "$(id -u)" -eq 0 ]; then
        mkdir -m 700 "$work/secret"
        : >"$work/secret/f"
        chmod 755 "$work"
        run LD_PRELOAD="$library" PATHTRACE_FAULT=seteuid-return PATHTRACE_EUID=65534 \
            ASAN_OPTIONS=verify_asan_link_order=0 -- secret/f
        HOW="a failed return from user 0" ended
    else
        skipped="the stop after a failed return from user 0 needs root"
    fi
    ;;
mapped-path-named)
    run -- request; HOW="a request" ended
    run --; HOW="no argument" ended
    run -- file; HOW="a file that does not exist" ended
    mkdir "$work/file"
    run -- file; HOW="a directory for the file" ended
    run --full -- request; HOW="a trace into /dev/full" ended
    ;;
mapped-path-pathfile)
    run --; HOW="no pathfile" ended
    mkdir "$work/pathfile"
    run --; HOW="a directory for pathfile" ended
    rmdir "$work/pathfile"
    cp "$work/request" "$work/pathfile"
    run --; HOW="a request" ended
    run --full --; HOW="a trace into /dev/full" ended
    ;;
trace-flags)
    run -- -d 1; HOW="a flag text" ended
    # The option parser's own diagnostics end no run.
    run -- -Q -h; message=; HOW="an unknown option and a missing value" ended
    run --full -- -d 1; HOW="a trace into /dev/full" ended
    ;;
*)
    echo "$name: no runs are known for $program" >&2
    exit 1
    ;;
esac
# Where a run could not be made, its status may be one that no run gave.
while [ -z "$skipped" ] && read -r listed _; do
    case $observed in
    *" $listed "*) ;;
    *) echo "$name: the page lists status $listed, with which no run ended"; failed=1 ;;
    esac
done <<<"$entries"
if [ "$failed" -ne 0 ]; then
    echo "$name: its EXIT STATUS section is not what $program does; its entries:"
    echo "$entries"
    exit 1
fi
if [ -n "$skipped" ]; then
    echo "$name: the other runs end as the page says; skipped: $skipped"
    if [ "${CI:-}" = true ]; then
        echo "$name: CI=true, so a skip is a failure"
        exit 1
    fi
    exit 77
fi
echo "$name: every status that it lists is one that $program ends with, for the reasons it gives"
