#!/bin/sh
# Usage: check_examples.sh [--present DIR] DOCUMENT PROGRAM...
# Runs every example of DOCUMENT and passes when each prints exactly the
# output shown, byte for byte (standard error included, where it falls).
# With --present, DIR (under /tmp, named by the examples) is made, holding
# one file, before the examples run; their outputs are not compared, and
# the check passes when they leave DIR and their scratch directory exactly
# as they found them.
#
# An example is a line "$ COMMAND" and the output lines after it. In
# Markdown (*.md) it lies in an indented code block and ends at the next
# "$ " line or at the end of the block. In a manual page (*.1) it lies in
# a .nf/.fi block of the EXAMPLES section, the command set as
# "$ \fBCOMMAND\fR"; the roff escapes the pages use are read as the page
# shows them, and anything else in a block stops the check rather than be
# misread.
#
# The examples run in the order of the document, one after the other in
# one shell, so that each finds what those before it made; they start in a
# scratch directory, with the PROGRAMs first on the PATH, under umask 022
# and in the C locale. A document whose commands name /tmp runs with a
# private /tmp (a tmpfs in a mount namespace of its own), which needs root
# and unshare: elsewhere the check exits 77 (skipped) and says why, or
# fails with the same words where CI=true. So does a document whose
# commands run setpriv, which needs root and a working setpriv besides;
# its examples get the private /tmp too, where the scratch directory is
# one that user 65534 can reach. With PATHTRACE_ROOT_ONLY=0 (a CTest entry
# without the label root-only), a document that needs root fails.
#
# With PATHTRACE_MEMCHECK set, each PROGRAM runs under valgrind's memcheck
# (behind a stand-in of the same name, so that it sees the same argv[0]),
# and the check fails on any memory error or leak it reports, on a
# descriptor that a program leaves open (but those it inherited), on a run
# that left no valgrind log, and where no run left one; a pass then ends with
# "memcheck: N runs under valgrind, no finding".
# With PATHTRACE_EMULATOR set (a cross build's emulator, its words
# separated by blanks), each PROGRAM runs under it, behind a stand-in too.
set -eu
export LC_ALL=C

# skip REASON: the test cannot run here. CI provides all a test needs, so
# there a skip would hide a broken set-up: it fails instead.
skip() {
    echo "$name: skipped: $1"
    if [ "${CI:-}" = true ]; then
        echo "$name: CI=true, so a skip is a failure"
        exit 1
    fi
    exit 77
}
need_tmp="the examples use /tmp, which they get to themselves only in a private mount namespace"
need_setpriv="the examples run programs as user 65534 with setpriv, which needs root and a private /tmp that user can reach"

# snapshot DIR: every entry under DIR with its type, mode, owner, size and
# modification time, which a file made and removed again still changes.
snapshot() {
    find "$1" -printf '%p %M %u %s %T@\n' | sort
}

# memcheck_findings LOG: what valgrind reported in LOG, but the descriptors
# that the program inherited, which it lists among those open at exit; by
# the test support's reader, which the stage $dir holds.
memcheck_findings() {
    awk -f "$dir/valgrind_findings.awk" "$1"
}

# run_examples DIR: runs the examples extracted into DIR/examples with the
# programs of DIR/bin, and compares; $name names the document.
run_examples() {
    dir=$1
    PATH=$dir/bin:$PATH
    export PATH
    umask 022
    mkdir "$dir/scratch"
    if [ "$need" = "$need_setpriv" ] &&
        ! message=$(setpriv --euid=65534 --egid=65534 --clear-groups ls -d "$dir/scratch/." 2>&1); then
        echo "$name: user 65534 cannot reach the scratch directory: $message"
        return 1
    fi
    if [ -n "$present" ]; then
        mkdir "$present"
        echo "made before the examples ran" >"$present/kept"
        snapshot "$present" >"$dir/present.before"
        snapshot "$dir/scratch" >"$dir/scratch.before"
    fi
    : >"$dir/all.sh"
    for command in "$dir"/examples/*.command; do
        example=${command%.command}
        printf '. "%s" >"%s.actual" 2>&1 </dev/null\n' "$command" "$example" >>"$dir/all.sh"
    done
    (cd "$dir/scratch" && sh "$dir/all.sh") || true
    if [ -n "$present" ]; then
        snapshot "$present" >"$dir/present.after"
        snapshot "$dir/scratch" >"$dir/scratch.after"
        failed=0
        for what in present scratch; do
            if ! cmp -s "$dir/$what.before" "$dir/$what.after"; then
                failed=1
                echo "the $what directory before the examples (expected) and after them (actual):"
                diff -u --label expected --label actual "$dir/$what.before" "$dir/$what.after" || true
            fi
        done
        if [ "$failed" -ne 0 ]; then
            for command in "$dir"/examples/*.command; do
                echo "\$ $(cat "$command")"
                cat "${command%.command}.actual"
            done
            echo "$name: with $present already there, the examples changed what is shown above"
            return 1
        fi
        echo "$name: with $present already there, the examples leave it and their scratch directory as they were"
        return 0
    fi
    failed=0
    runs=0
    if [ -n "${PATHTRACE_MEMCHECK:-}" ]; then
        # Each run under a stand-in left a mark named by its process, which
        # valgrind, exec'd in its place, names its log by: a mark without a
        # log is a run that valgrind did not check.
        for run in "$dir"/memcheck/runs/*; do
            [ -e "$run" ] || continue
            runs=$((runs + 1))
            if [ ! -e "$dir/memcheck/logs/log.$(basename "$run")" ]; then
                echo "$name: memcheck: run $(basename "$run") left no valgrind log"
                failed=1
            fi
        done
        if [ "$runs" -eq 0 ]; then
            echo "$name: memcheck: no example ran a program under valgrind"
            failed=1
        fi
        for log in "$dir"/memcheck/logs/log.*; do
            [ -e "$log" ] || continue
            findings=$(memcheck_findings "$log")
            if [ -n "$findings" ]; then
                echo "$name: memcheck findings in $(basename "$log"):"
                printf '%s\n' "$findings"
                failed=1
            fi
        done
    fi
    count=0
    for command in "$dir"/examples/*.command; do
        example=${command%.command}
        count=$((count + 1))
        if ! cmp -s "$example.expected" "$example.actual"; then
            failed=$((failed + 1))
            echo "example $(basename "$example"): \$ $(cat "$command")"
            diff -u --label expected --label actual "$example.expected" "$example.actual" || true
        fi
    done
    if [ "$failed" -ne 0 ]; then
        echo "$name: $failed of $count examples print other than it shows"
        return 1
    fi
    echo "$name: the $count examples print what it shows"
    # The line that a memcheck entry passes on.
    if [ -n "${PATHTRACE_MEMCHECK:-}" ]; then
        echo "$name: memcheck: $runs runs under valgrind, no finding"
    fi
}

if [ "${1:-}" = --inside ]; then
    name=$2
    need=$3
    present=$4
    # In the mount namespace, still in the staging directory: /tmp becomes
    # a fresh tmpfs, into which the staging directory (now hidden, but
    # still the current directory) is copied, under a name made by mktemp:
    # a fresh tmpfs should be empty, but no fixed name in /tmp is trusted.
    # A coverage build's programs write their counts into the directory
    # that PATHTRACE_COVERAGE_DATA names, laid out for root and user 65534;
    # one under /tmp is held open before the tmpfs hides it, and mounted
    # back at its name.
    counts=${PATHTRACE_COVERAGE_DATA:-}
    case $counts in
    /tmp/*) exec 3<"$counts" ;;
    esac
    message=$(mount -t tmpfs -o mode=1777 pathtrace-examples /tmp 2>&1) ||
        skip "$need: the tmpfs could not be mounted on /tmp: $message"
    case $counts in
    /tmp/*)
        mkdir -p "$counts"
        mount --bind --no-canonicalize /proc/self/fd/3 "$counts"
        exec 3<&-
        ;;
    esac
    work=$(mktemp -d /tmp/examples.XXXXXX)
    cp -R . "$work"
    # For setpriv: user 65534 must reach the programs and the scratch
    # directory, which no other user can see in this namespace.
    chmod 755 "$work"
    cd /
    run_examples "$work"
    exit
fi

present=
if [ "${1:-}" = --present ]; then
    present=$2
    shift 2
    case $present in
    /tmp/?*) ;;
    *) echo "--present $present: not under /tmp" >&2; exit 1 ;;
    esac
fi
document=$1
shift
name=$(basename "$document")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/examples" "$stage/bin"
cp "$0" "$stage/check_examples.sh"
cp "${0%/*}/../support/valgrind_findings.awk" "$stage/"
for program in "$@"; do
    if [ -n "${PATHTRACE_MEMCHECK:-}" ]; then
        # The stand-in finds the program and the logs beside its own
        # directory, wherever the stage is copied to.
        mkdir -p "$stage/memcheck/bin" "$stage/memcheck/logs" "$stage/memcheck/runs"
        cp "$program" "$stage/memcheck/bin/"
        cat >"$stage/bin/$(basename "$program")" <<'STAND_IN'
#!/bin/sh -p
# Shell alone up to valgrind, so that a run with a PATH that finds nothing
# still leaves its mark.
memcheck=${0%/*}/../memcheck
program=${0##*/}
# A program under valgrind does not keep an effective user that differs
# from the real one (setpriv's), so such a run goes without it. -p keeps
# the shell from dropping that user itself.
if [ "$(id -u)" != "$(id -ru)" ]; then
    exec "$memcheck/bin/$program" "$@"
fi
: >"$memcheck/runs/$$"
PATH=$memcheck/bin:$PATH exec valgrind -q --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible --track-fds=yes --vgdb=no \
    --log-file="$memcheck/logs/log.%p" \
    "$program" "$@"
STAND_IN
        chmod +x "$stage/bin/$(basename "$program")"
    elif [ -n "${PATHTRACE_EMULATOR:-}" ]; then
        # A cross build's program runs under the emulator (qemu-user),
        # behind a stand-in of the same name; -0 gives it the argv[0] that
        # the shell gave the stand-in.
        mkdir -p "$stage/emulated"
        cp "$program" "$stage/emulated/"
        cat >"$stage/bin/$(basename "$program")" <<STAND_IN
#!/bin/sh -p
exec $PATHTRACE_EMULATOR -0 "\$(basename "\$0")" "\$(dirname "\$0")/../emulated/\$(basename "\$0")" "\$@"
STAND_IN
        chmod +x "$stage/bin/$(basename "$program")"
    else
        cp "$program" "$stage/bin/"
    fi
done

case $document in
*.md) format=markdown ;;
*.1) format=roff ;;
*) echo "$document: neither Markdown nor a manual page" >&2; exit 1 ;;
esac

# Each example N becomes examples/N.command and examples/N.expected.
awk -v format="$format" -v out="$stage/examples" -v document="$document" '
function fail(message) {
    printf "%s:%d: %s\n", document, NR, message > "/dev/stderr"
    failed = 1
    exit 1
}
# The text a roff line shows, for the escapes the pages use.
function shown(s,    text, i, c, name) {
    text = ""
    for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c != "\\") {
            text = text c
            continue
        }
        c = substr(s, ++i, 1)
        if (c == "-") text = text "-"
        else if (c == " ") text = text " "
        else if (c == "e") text = text "\\"
        else if (c == "&") text = text
        else if (c == "f" && substr(s, i + 1, 1) ~ /[BIRP]/) i++
        else if (c == "(") {
            name = substr(s, i + 1, 2)
            if (name == "aq") text = text "\047"
            else if (name == "dq") text = text "\""
            else fail("escape \\(" name " in an example")
            i += 2
        } else fail("escape \\" c " in an example")
    }
    return text
}
function begin_example(command) {
    if (expected != "")
        close(expected)
    id = sprintf("%s/%03d", out, ++count)
    print command > (id ".command")
    close(id ".command")
    expected = id ".expected"
    printf "" > expected
}
format == "markdown" {
    if ($0 ~ /^    \$ /) {
        begin_example(substr($0, 7))
        in_example = 1
    } else if (in_example && $0 ~ /^    /) {
        print substr($0, 5) > expected
    } else if ($0 ~ /^[ \t]*(```|~~~)?[ \t]*\$ /) {
        fail("an example outside an indented code block")
    } else {
        in_example = 0
    }
    next
}
/^\.SH/ {
    in_section = $0 ~ /^\.SH "?EXAMPLES"?$/
    next
}
!in_section { next }
/^\.nf/ { in_block = 1; in_example = 0; next }
/^\.fi/ { in_block = 0; in_example = 0; next }
!in_block {
    if ($0 ~ /^\$ /)
        fail("an example outside a .nf block")
    next
}
/^\.ta( |$)/ { next }
/^[.\047]/ { fail("request " $0 " in an example") }
/^\$ / {
    if ($0 !~ /^\$ \\fB.*\\fR$/)
        fail("a command not set as $ \\fBCOMMAND\\fR")
    begin_example(shown(substr($0, 3)))
    in_example = 1
    next
}
{
    if (!in_example)
        fail("output before any command")
    print shown($0) > expected
}
END {
    if (failed)
        exit 1
    if (count == 0) {
        printf "%s: no examples\n", document > "/dev/stderr"
        exit 1
    }
}
' "$document"

if [ -n "$present" ] && ! grep -qF "$present" "$stage"/examples/*.command; then
    echo "$name: no example names $present" >&2
    exit 1
fi
need=
if grep -q setpriv "$stage"/examples/*.command; then
    need=$need_setpriv
elif grep -q /tmp "$stage"/examples/*.command; then
    need=$need_tmp
fi
if [ -n "$need" ]; then
    # CTest's entry says whether it carries the label root-only, which the
    # builds without real root leave out: one that lacks it fails here.
    if [ "${PATHTRACE_ROOT_ONLY:-}" = 0 ]; then
        echo "$name: $need, but this test lacks the CTest label root-only" >&2
        exit 1
    fi
    if [ "$(id -u)" -ne 0 ]; then
        skip "$need: not root"
    fi
    if [ "$need" = "$need_setpriv" ]; then
        if ! command -v setpriv >/dev/null; then
            skip "$need: no setpriv"
        fi
        if ! message=$(setpriv --euid=65534 --egid=65534 --clear-groups true 2>&1); then
            skip "$need: setpriv failed: $message"
        fi
    fi
    if ! command -v unshare >/dev/null; then
        skip "$need: no unshare"
    fi
    if ! message=$(unshare -m true 2>&1); then
        skip "$need: unshare -m failed: $message"
    fi
    cd "$stage"
    status=0
    unshare -m sh ./check_examples.sh --inside "$name" "$need" "$present" || status=$?
    cd /
    exit $status
fi
run_examples "$stage"
