#!/bin/sh
# Usage: check_trace_words.sh PROGRAM PAGE SOURCE_DIR OBJECT...
# Passes when every line that PROGRAM can trace has an entry in the OUTPUT
# section of its manual page PAGE, and every entry there a line of the
# program.
# The lines are read from the sources in SOURCE_DIR (the subsystem's
# directory): their string literals that end in a newline, but for the
# messages to standard error (a statement that names stderr or
# STDERR_FILENO); these are the formats of trace() and printf() and the
# lines handed to trace("%s", ...). The program's lines are those of them
# that an object linked into it holds as one of its strings: of the
# OBJECTs (those of its target and its libraries), each that defines a
# visible symbol that PROGRAM defines, as readelf and nm read them. So the
# lines of a routine that it does not link (vorn_realpath), or of the
# other edition, do not count.
# An entry is the tag of a .TP paragraph of OUTPUT, its italic words
# standing for values; a .BR tag whose roman parts are all ", " lists
# several. A line and an entry are counterparts where the line's format,
# each conversion standing for any text, gives the entry's text, each
# italic word inside a conversion; of several lines that give an entry,
# the one with the most fixed text is its counterpart. A blank at the end
# of a line is left to the page's prose.
set -eu
program=$1
page=$2
sources=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The lines of each source, as "FILE:LINE:TEXT", TEXT as written in C
# (escapes kept), without its newline. Adjacent literals are one.
for file in "$sources"/*.cpp; do
    awk -v file="${file#"$sources"/}" '
    { text = text $0 "\n" }
    function flush() {
        if (pending != "" && pending ~ /\\n$/ && pending_statement !~ /stderr|STDERR_FILENO/)
            print file ":" pending_line ":" substr(pending, 1, length(pending) - 2)
        pending = ""
    }
    END {
        # state: 0 code, 1 string, 2 character, 3 line comment, 4 block comment
        state = 0; line = 1; statement = ""; pending = ""
        for (i = 1; i <= length(text); i++) {
            c = substr(text, i, 1)
            if (c == "\n") line++
            if (state == 1) {
                if (c == "\\") { literal = literal c substr(text, i + 1, 1); i++ }
                else if (c == "\"") {
                    state = 0
                    if (pending == "") { pending_line = literal_line; pending_statement = statement }
                    pending = pending literal
                }
                else literal = literal c
            } else if (state == 2) {
                if (c == "\\") i++
                else if (c == "\047") state = 0
            } else if (state == 3) {
                if (c == "\n") state = 0
            } else if (state == 4) {
                if (c == "*" && substr(text, i + 1, 1) == "/") { state = 0; i++ }
            } else if (c == "/" && substr(text, i + 1, 1) == "/") { state = 3; i++ }
            else if (c == "/" && substr(text, i + 1, 1) == "*") { state = 4; i++ }
            else if (c == "\"") { state = 1; literal = ""; literal_line = line }
            else if (c !~ /[ \t\n]/) {
                flush()
                if (c == "\047") state = 2
                if (c ~ /[;{}]/) statement = ""
                else statement = statement c
            }
        }
        flush()
    }' "$file"
done >"$scratch/candidates"

# The strings of the objects linked into the program, one a line, a
# newline in one shown as byte 036 and a tab as 037 (the program's file
# would not do: the linker keeps one copy of a string that ends another).
nm -g --defined-only --format=posix "$program" | sed 's/ .*//' | sort -u >"$scratch/defined"
linked=0
for object; do
    [ -f "$object" ] || { echo "no object $object" >&2; exit 1; }
    # Its own symbols: global and visible; the helpers that every object of
    # a 32-bit build defines hidden (__x86.get_pc_thunk.*) are no sign. The
    # name and the section index are counted from the end: ppc64el puts a
    # "[<localentry>: 8]" of two words between the visibility and them.
    readelf -sW "$object" |
        awk '$5 == "GLOBAL" && $6 == "DEFAULT" && $(NF - 1) != "UND" { print $NF }' |
        sort -u >"$scratch/own"
    [ -n "$(comm -12 "$scratch/defined" "$scratch/own")" ] || continue
    linked=$((linked + 1))
    # Its data sections alone, each from its offset in the file and after a
    # NUL, as readelf gives them for any architecture: in the file, the
    # first string of a section may follow code with no NUL between.
    readelf -SW "$object" | sed -n 's/^ *\[ *[0-9]*\] *//p' |
        awk '$2 == "PROGBITS" && $7 ~ /A/ && $7 !~ /X/ { print $4, $5 }' |
        while read -r offset size; do
            printf '\0'
            tail -c +$((0x$offset + 1)) "$object" | head -c $((0x$size))
        done | tr '\0\n\t' '\n\036\037'
done >"$scratch/strings"
if [ "$linked" -eq 0 ]; then
    echo "none of the objects given went into $program" >&2
    exit 1
fi
# The candidates that are strings of those objects, as bytes the same way,
# are the program's lines.
awk '
function bytes(text,    out, n, c) {
    out = ""
    while ((n = index(text, "\\")) > 0) {
        out = out substr(text, 1, n - 1)
        c = substr(text, n + 1, 1)
        text = substr(text, n + 2)
        if (c == "n") out = out "\036"
        else if (c == "t") out = out "\037"
        else if (c == "\\" || c == "\"" || c == "\047") out = out c
        else { unknown = 1; out = out "\\" c }
    }
    return out text "\036"
}
FNR == 1 { part++ }
part == 1 {
    text = $0
    sub(/^[^:]*:[^:]*:/, "", text)
    unknown = 0
    wanted[FNR] = bytes(text)
    if (unknown) {
        printf "%s: an escape that this check does not read\n", $0 >"/dev/stderr"
        failed = 1
    }
    line[FNR] = $0
    lines = FNR
}
part == 2 { held[$0] = 1 }
END {
    for (k = 1; k <= lines; k++)
        if (wanted[k] in held) print line[k]
    exit failed
}' "$scratch/candidates" "$scratch/strings" >"$scratch/lines"
if [ ! -s "$scratch/lines" ]; then
    echo "no line of the sources in $sources went into $program" >&2
    exit 1
fi

# The entries of the page, as "PAGE:LINE:TEXT", each italic word of TEXT a
# byte 1. An escape that this reader does not know fails the check.
awk -v page="$page" '
function unescape(s,    out, c, n) {
    out = ""
    while ((n = index(s, "\\")) > 0) {
        out = out substr(s, 1, n - 1)
        s = substr(s, n + 1)
        c = substr(s, 1, 1)
        if (c == "-") { out = out "-"; s = substr(s, 2) }
        else if (c == "e") { out = out "\\"; s = substr(s, 2) }
        else if (c == " ") { out = out " "; s = substr(s, 2) }
        else if (c == "&" || c == "^" || c == "|") s = substr(s, 2)
        else if (substr(s, 1, 3) == "(aq") { out = out "\047"; s = substr(s, 4) }
        else if (substr(s, 1, 3) == "(dq") { out = out "\""; s = substr(s, 4) }
        else {
            printf "%s:%d: the escape \\%s in an OUTPUT tag is not read here\n", page, FNR, c >"/dev/stderr"
            failed = 1
            s = substr(s, 2)
        }
    }
    return out s
}
/^\.SH/ { inside = ($0 ~ /^\.SH +"?OUTPUT"?$/); next }
!inside { next }
/^\.TP/ { tag = 1; next }
tag {
    tag = 0
    # The words of a macro line, "..." one word, "" in it a quote.
    n = 0; rest = $0; fonts = "R"
    if (rest ~ /^\.[BIR]+( |$)/) {
        fonts = substr(rest, 2, index(rest " ", " ") - 2)
        rest = substr(rest, length(fonts) + 2)
        while (rest != "") {
            sub(/^ +/, "", rest)
            if (rest == "") break
            if (substr(rest, 1, 1) == "\"") {
                word = ""; rest = substr(rest, 2)
                while (rest != "") {
                    c = substr(rest, 1, 1); rest = substr(rest, 2)
                    if (c == "\"" && substr(rest, 1, 1) == "\"") { word = word c; rest = substr(rest, 2) }
                    else if (c == "\"") break
                    else word = word c
                }
            } else {
                end = index(rest " ", " ")
                word = substr(rest, 1, end - 1); rest = substr(rest, end)
            }
            words[++n] = unescape(word)
        }
    } else {
        words[++n] = unescape(rest)
    }
    # .B and .I set all their words in one font, joined by blanks.
    if (length(fonts) == 1 && n > 1) {
        for (i = 2; i <= n; i++) words[1] = words[1] " " words[i]
        n = 1
    }
    list = (fonts == "BR" || fonts == "RB") && n > 1
    for (i = 1; i <= n; i++) {
        font[i] = substr(fonts, (i - 1) % length(fonts) + 1, 1)
        if (font[i] == "R" && words[i] != ", ") list = 0
    }
    if (list) {
        for (i = 1; i <= n; i++)
            if (font[i] == "B") print page ":" FNR ":" words[i]
    } else {
        entry = ""
        for (i = 1; i <= n; i++) entry = entry (font[i] == "I" ? "\001" : words[i])
        print page ":" FNR ":" entry
    }
}
END { exit failed }' "$page" >"$scratch/entries"

awk -F: '
# pieces[k, 1..count[k]]: the fixed texts of line k between its conversions.
function split_format(k, text,    n, at) {
    n = 0
    while (match(text, /%[-+ #0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|z)?[diouxXcsp]/)) {
        pieces[k, ++n] = substr(text, 1, RSTART - 1)
        text = substr(text, RSTART + RLENGTH)
    }
    pieces[k, ++n] = text
    count[k] = n
    fixed[k] = 0
    for (at = 1; at <= n; at++) {
        gsub(/%%/, "%", pieces[k, at])
        fixed[k] += length(pieces[k, at])
    }
}
# Whether line k gives the text e.
function gives(k, e,    n, at, where) {
    n = count[k]
    if (substr(e, 1, length(pieces[k, 1])) != pieces[k, 1]) return 0
    if (n == 1) return e == pieces[k, 1]
    e = substr(e, length(pieces[k, 1]) + 1)
    for (at = 2; at < n; at++) {
        where = index(e, pieces[k, at])
        if (where == 0) return 0
        e = substr(e, where + length(pieces[k, at]))
    }
    return length(e) >= length(pieces[k, n]) &&
        substr(e, length(e) - length(pieces[k, n]) + 1) == pieces[k, n]
}
function text_of(line) {
    sub(/^[^:]*:[^:]*:/, "", line)
    sub(/ +$/, "", line)
    return line
}
FNR == 1 { part++ }
part == 1 { where_line[++lines] = $1 ":" $2; split_format(lines, text_of($0)); shown[lines] = text_of($0) }
part == 2 {
    e = text_of($0)
    best = -1
    for (k = 1; k <= lines; k++)
        if (gives(k, e) && fixed[k] > best) best = fixed[k]
    for (k = 1; k <= lines; k++)
        if (gives(k, e) && fixed[k] == best) documented[k] = 1
    if (best < 0) {
        gsub(/\001/, "<value>", e)
        printf "%s:%s: the OUTPUT entry \"%s\" is no line of the program\n", $1, $2, e
        failed = 1
    }
}
END {
    for (k = 1; k <= lines; k++)
        if (!documented[k]) {
            printf "%s: the line \"%s\" has no entry in the OUTPUT section of %s\n", where_line[k], shown[k], page
            failed = 1
        }
    exit failed
}' page="$page" "$scratch/lines" "$scratch/entries" >&2 || exit 1
echo "$page: its $(grep -c . "$scratch/entries") OUTPUT entries and the $(grep -c . "$scratch/lines") lines of $program agree"
