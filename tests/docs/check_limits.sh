#!/usr/bin/env bash
# Usage: check_limits.sh DOCUMENT PROGRAM...
# Reads the numbers that DOCUMENT (README.md or a manual page) states for
# the capacities of the programs, from the sentences that state them, and
# runs the PROGRAMs at each number and one past it: a number changed in a
# sentence, or a capacity changed in the code, fails the check. A sentence
# that is no longer found fails too, naming the words looked for, so that
# the check follows a rewording rather than pass over it.
# With PATHTRACE_EMULATOR set, each program runs under it.
set -euo pipefail
export LC_ALL=C

document=$1
shift
name=$(basename "$document")
declare -A program
for file in "$@"; do
    program[$(basename "$file")]=$file
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# run NAME ARG...: runs program NAME.
run() {
    local file=${program[$1]}
    shift
    if [ -n "${PATHTRACE_EMULATOR:-}" ]; then
        # shellcheck disable=SC2086 # the emulator's words
        $PATHTRACE_EMULATOR -0 "$(basename "$file")" "$file" "$@"
    else
        "$file" "$@"
    fi
}

# letters N [LETTER]: N times LETTER (a by default).
letters() {
    local text
    printf -v text '%*s' "$1" ''
    printf '%s' "${text// /${2:-a}}"
}

# expect WHAT EXPECTED ACTUAL: one comparison, said where it fails.
expect() {
    if [ "$2" != "$3" ]; then
        echo "$name: $1:"
        diff -u --label expected --label actual <(printf '%s\n' "$2") <(printf '%s\n' "$3") || true
        failed=1
    fi
}

# The document's text on one line: roff requests and escapes, Markdown's
# line breaks and list marks read as the words they show.
if [[ $document == *.1 ]]; then
    text=$(sed -e 's/^\.[A-Z][A-Z]* *//' -e 's/\\-/-/g' -e 's/\\&//g' -e "s/\\\\(aq/'/g" \
        -e 's/\\f[BIRP]//g' -e 's/"//g' "$document" | tr '\n' ' ' | tr -s ' ')
else
    text=$(sed -e 's/^ *- //' "$document" | tr '\n' ' ' | tr -s ' ')
fi

# stated WORDS: sets number (an array) from the sentence that matches the
# extended regular expression WORDS, whose groups are the numbers.
stated() {
    if [[ ! $text =~ $1 ]]; then
        echo "$name: no sentence matches: $1"
        failed=1
        return 1
    fi
    number=("${BASH_REMATCH[@]:1}")
}

# The probes: each runs the programs at a stated number N.

# The argument is cut to N characters.
input_cut() {
    local long resolver
    long=$(letters $(($1 + 5)) c)
    for resolver in realpath-plain realpath-follow; do
        expect "$resolver keeps $1 characters of its argument" \
            "Input path = $(letters "$1" c), strlen(path) = $1" "$(run $resolver "$long" | sed -n 2p)"
    done
}

# The first N characters of the argument are resolved.
resolved_part() {
    local long
    long=/$(letters $(($1 + 5)) c)
    expect "realpath-plain resolves the first $1 characters" \
        "Before loop resolved = /$(letters $(($1 - 1)) c)" "$(run realpath-plain "$long" | sed -n 4p)"
    expect "realpath-follow resolves the first $1 characters" \
        "q inside LOOP = /$(letters $(($1 - 1)) c)" "$(run realpath-follow "$long" | sed -n 4p)"
}

# A result of N characters, in a directory other than /, and one of N + 1.
result_max() {
    local dir resolver base
    mkdir "$work/dir"
    dir=$(cd "$work/dir" && pwd -P)
    if [ $((${#dir} + 2)) -ge "$1" ]; then
        echo "$name: $dir is too long to make a result of $1 characters in"
        failed=1
        return
    fi
    base=$(letters $(($1 - ${#dir} - 1)) b)
    for resolver in realpath-plain realpath-follow; do
        expect "$resolver: a result of $1 characters" \
            "after strcat, resolved = $dir/$base, strlen(resolved) = $1" \
            "$(cd "$dir" && run $resolver "$base" | tail -n 1)"
        expect "$resolver: a result of $(($1 + 1)) characters" \
            "resolved path too long!" "$(cd "$dir" && run $resolver "${base}b" | grep -Fx 'resolved path too long!')"
    done
    rmdir "$work/dir"
}

# Under /, a name of N characters resolves and one of N + 1 does not.
root_name() {
    local resolver
    for resolver in realpath-plain realpath-follow; do
        expect "$resolver: / and a name of $1 characters" \
            "after strcat, resolved = /$(letters "$1"), strlen(resolved) = $(($1 + 1))" \
            "$(run $resolver "/$(letters "$1")" | tail -n 1)"
        expect "$resolver: / and a name of $(($1 + 1)) characters" \
            "resolved path too long!" "$(run $resolver "/$(letters $(($1 + 1)))" | grep -Fx 'resolved path too long!')"
    done
}

# Of a long first line, N characters are read.
first_line() {
    letters $(($1 + 10)) x >"$work/pathfile"
    echo >>"$work/pathfile"
    expect "mapped-path-named reads $1 characters of the line" \
        "orig_path = $(letters "$1" x)" "$(run mapped-path-named "$work/pathfile" | head -n 1)"
    expect "mapped-path-pathfile reads $1 characters of the line" \
        "orig_path = $(letters "$1" x)" "$(cd "$work" && run mapped-path-pathfile | head -n 1)"
    rm "$work/pathfile"
}

# The mapped path holds N characters: one component below /ab is cut.
mapped_length() {
    local request
    request=/ab/$(letters "$1" c)
    printf '%s' "$request" >"$work/pathfile"
    expect "mapped-path-named: a mapped path of $1 characters" \
        "mapped_path = ${request:0:$1}" "$(run mapped-path-named "$work/pathfile" | grep '^mapped_path =')"
    rm "$work/pathfile"
}

# Under /, a component keeps N characters.
component() {
    printf '/%s' "$(letters $(($1 + 5)) c)" >"$work/pathfile"
    expect "mapped-path-named: a component of $1 characters under /" \
        "mapped_path = /$(letters "$1" c)" "$(run mapped-path-named "$work/pathfile" | grep '^mapped_path =')"
    rm "$work/pathfile"
}

# N levels, the last numbered LAST, larger numbers cut to CUT.
levels() {
    expect "trace-flags: the levels, the last, and where larger numbers are cut" \
        "$1 levels, the last $2, larger numbers cut to $3" \
        "$(run trace-flags -d 0-100000 | wc -l) levels, the last $(run trace-flags -d 0-100000 | tail -n 1 | sed 's/^index = //'), larger numbers cut to $(run trace-flags -d 100000 | sed 's/^index = //')"
}

number=()
case $name in
README.md)
    if stated 'keeps the first ([0-9]+) characters of its argument'; then input_cut "${number[0]}"; fi
    if stated 'and resolves the first ([0-9]+) of those'; then resolved_part "${number[0]}"; fi
    if stated 'A result of more than ([0-9]+) characters is no result'; then result_max "${number[0]}"; fi
    # shellcheck disable=SC2016 # backquotes of the README's words
    if stated 'so there ([0-9]+) is the most: `/` and a name of ([0-9]+) characters resolve, `/` and ([0-9]+) do not'; then
        expect "the most under /, and the name of one character less" "${number[0]} ${number[0]}" \
            "$((number[1] + 1)) ${number[2]}"
        root_name "${number[1]}"
    fi
    if stated 'read at most ([0-9]+) characters of the first line of their file, newline included'; then
        first_line "${number[0]}"
    fi
    if stated 'the textual working directory holds at most ([0-9]+) characters'; then mapped_length "${number[0]}"; fi
    # shellcheck disable=SC2016 # backquotes of the README's words
    if stated '`trace-flags` has ([0-9]+) levels, numbered 0 to ([0-9]+); larger numbers are cut to ([0-9]+)'; then
        levels "${number[@]}"
    fi
    ;;
realpath-plain.1 | realpath-follow.1)
    if stated 'Its first ([0-9]+) characters are traced, and of them only the first ([0-9]+) take part'; then
        input_cut "${number[0]}"
        resolved_part "${number[1]}"
    fi
    if stated 'The result may have at most ([0-9]+) characters; under the root directory a last component that is appended may have at most ([0-9]+)'; then
        result_max "${number[0]}"
        root_name "${number[1]}"
    fi
    ;;
mapped-path-named.1 | mapped-path-pathfile.1)
    if stated 'at most ([0-9]+) characters with its newline, and of the line only the first ([0-9]+) characters are applied'; then
        first_line "${number[0]}"
        mapped_length "${number[1]}"
    fi
    if stated 'The mapped path holds at most ([0-9]+) characters'; then mapped_length "${number[0]}"; fi
    if stated 'a component keeps at most ([0-9]+) of its characters'; then component "${number[0]}"; fi
    ;;
trace-flags.1)
    if stated 'keeps a vector of ([0-9]+) trace levels, one for each trace-flag number from 0 to ([0-9]+)'; then
        count=${number[0]} last=${number[1]}
        if stated 'are each cut to ([0-9]+)'; then levels "$count" "$last" "${number[0]}"; fi
    fi
    ;;
*)
    echo "$name: no limits are known for it" >&2
    exit 1
    ;;
esac
if [ "$failed" -ne 0 ]; then
    echo "$name: a limit that it states is not the programs'"
    exit 1
fi
echo "$name: every limit that it states holds at that number and fails one past it"
