#!/usr/bin/env bash
# Runs the README's two commands on a fresh Debian 12 with nothing but the
# packages the README names for them. From the README of COMMIT it reads,
# in "## Build and run" and in "## Tests", the line
#     Debian packages: `...`
# and the first command after it (a line indented by four blanks). It makes
# a minimal bookworm root with debootstrap from this machine's package
# source, installs the build-and-run packages (no recommendations), runs
# the build-and-run command as root and as a plain user, then adds the test
# packages and runs the test command the same two ways. Each run has a
# fresh clone of COMMIT and a clean environment. It passes when all four
# runs pass and no test skips as root but lintian's. Everything happens in a private mount namespace; the root is
# removed afterwards, and the logs with it unless something failed.
# Usage: tools/check-fresh-machine.sh [--plan] [COMMIT]
#   --plan  print the packages and commands read from the README, and stop
# One block, read whole before it runs: the run takes long, and bash reads a
# script as it goes, so an edit or a checkout meanwhile would change it.
{
set -euo pipefail
umask 022

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
plan_only=0
if [ "${1:-}" = --plan ]; then
    plan_only=1
    shift
fi
[ $# -le 1 ] || { echo "usage: $0 [--plan] [COMMIT]" >&2; exit 2; }
commit=$(git -C "$repo" rev-parse --verify --quiet "${1:-HEAD}^{commit}") ||
    { echo "not a commit: ${1:-HEAD}" >&2; exit 2; }
readme=$(git -C "$repo" show "$commit:README.md" 2>/dev/null) ||
    { echo "commit $commit has no README.md" >&2; exit 1; }

# readme_entry SECTION: prints the package list and the command of the
# section "## SECTION", one per line, or fails saying what is missing.
readme_entry() {
    local found
    found=$(printf '%s\n' "$readme" | awk -v want="## $1" '
        /^## / { inside = ($0 == want); next }
        !inside { next }
        packages == "" && /^Debian packages: `[^`]+`$/ {
            packages = substr($0, 19, length($0) - 19); next }
        packages != "" && /^    [^ ]/ { print packages; print substr($0, 5); exit }')
    if [ -z "$found" ]; then
        echo "README.md of $commit: no line 'Debian packages: \`...\`' followed by an" \
            "indented command in the section '## $1'" >&2
        return 1
    fi
    local name
    for name in ${found%%$'\n'*}; do
        [[ $name =~ ^[a-z0-9][a-z0-9+.-]+$ ]] ||
            { echo "README.md of $commit, '## $1': '$name' is not a package name" >&2; return 1; }
    done
    printf '%s\n' "$found"
}
entry=$(readme_entry "Build and run")
build_packages=${entry%%$'\n'*}
build_command=${entry#*$'\n'}
entry=$(readme_entry "Tests")
test_packages=${entry%%$'\n'*}
test_command=${entry#*$'\n'}
if [ $plan_only -eq 1 ]; then
    printf 'build packages: %s\nbuild command:  %s\ntest packages:  %s\ntest command:   %s\n' \
        "$build_packages" "$build_command" "$test_packages" "$test_command"
    exit 0
fi

[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "$0: needs debootstrap (Debian: debootstrap)" >&2; exit 2; }
# Nothing mounted below may reach the host's mount table.
if [ -z "${PATHTRACE_FRESH_NAMESPACE:-}" ]; then
    PATHTRACE_FRESH_NAMESPACE=1 exec unshare -m --propagation private -- "$0" "$commit"
fi

# apt_sources: "URI<TAB>SUITE<TAB>COMPONENTS" for every enabled deb entry
# of the host's one-line and deb822 source files.
apt_sources() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk '$1 == "deb" {
            i = 2
            if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
            comps = ""
            for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
            print $i "\t" $(i + 1) "\t" comps }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '
            function flush(  n, m, a, b, U, S) {
                if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                    n = split(uris, U, " "); m = split(suites, S, " ")
                    for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) print U[a] "\t" S[b] "\t" comps
                }
                types = uris = suites = comps = enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[A-Za-z-]+:/ {
                key = tolower(substr($0, 1, index($0, ":") - 1))
                value = substr($0, index($0, ":") + 1)
                gsub(/^[ \t]+|[ \t]+$/, "", value)
                if (key == "types") types = value
                else if (key == "uris") uris = value
                else if (key == "suites") suites = value
                else if (key == "components") comps = value
                else if (key == "enabled") enabled = tolower(value)
            }
            END { flush() }' "$f"
    done
}
sources=$(apt_sources)
source_line() { printf '%s\n' "$sources" | awk -F'\t' -v s="$1" '$2 == s { print; exit }'; }
mirror=$(source_line bookworm | cut -f1)
[ -n "$mirror" ] || { echo "no package source for the suite bookworm in /etc/apt" >&2; exit 1; }

mkdir -p "$repo/build"
work=$(mktemp -d "$repo/build/fresh-machine.XXXXXX")
root=$work/root
step_pid=
failed=0

# shellcheck disable=SC2317 # called by cleanup
mounts_below() { findmnt -rn -o TARGET | awk -v r="$root" '$0 == r || index($0, r "/") == 1'; }
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    local status=$?
    trap - EXIT HUP INT TERM
    if [ -n "$step_pid" ]; then
        # An interrupted step: its whole group ends before the root goes.
        kill -TERM -- "-$step_pid" 2>/dev/null || true
        local tries=0
        while kill -0 -- "-$step_pid" 2>/dev/null && [ "$tries" -lt 100 ]; do
            if [ "$tries" -eq 50 ]; then kill -KILL -- "-$step_pid" 2>/dev/null || true; fi
            tries=$((tries + 1))
            sleep 0.2
        done
    fi
    if [ -d "$root" ]; then
        # Deepest first; lazily, so that nothing below stays reachable.
        mounts_below | sort -r | while read -r target; do umount --lazy "$target" || true; done
        if [ -n "$(mounts_below)" ]; then
            echo "still mounted below $root: left in place" >&2
        else
            rm -rf --one-file-system "$root" || echo "could not remove all of $root" >&2
        fi
    fi
    if [ "$status" -eq 0 ] && [ "$failed" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "logs: $work" >&2
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'echo interrupted >&2; exit 129' HUP
trap 'echo interrupted >&2; exit 130' INT
trap 'echo interrupted >&2; exit 143' TERM

# step NAME COMMAND...: runs COMMAND in a process group of its own (so that
# an interruption ends all of it), its output in NAME.log; says how long it
# took, or that it failed with the tail of its log.
step() {
    local name=$1 start=$SECONDS status=0
    shift
    set -m # for this job only: a process group of its own
    "$@" >"$work/$name.log" 2>&1 </dev/null &
    step_pid=$!
    set +m
    wait "$step_pid" || status=$?
    step_pid=
    if [ "$status" -eq 0 ]; then
        printf '%-24s passed in %4d s\n' "$name" $((SECONDS - start))
        return 0
    fi
    printf '%-24s FAILED (status %d) after %d s; last lines of its output:\n' \
        "$name" "$status" $((SECONDS - start))
    tail -n 40 "$work/$name.log" | sed 's/^/    /'
    return 1
}

base_path=/usr/sbin:/usr/bin:/sbin:/bin
in_root() {
    chroot "$root" /usr/bin/env -i PATH=$base_path LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} "$@"
}

echo "checking $commit on a fresh Debian 12 (bookworm from $mirror)"
step debootstrap debootstrap --variant=minbase bookworm "$root" "$mirror" || exit 1

# The root must be a mount point of its own for unshare -m inside it.
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"

cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# The settings of how the source is reached (validity checks, proxies...),
# not the hooks that call host programs.
for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] && grep -qE '^[[:space:]]*Acquire::' "$f" && ! grep -q 'Invoke' "$f" &&
        cp "$f" "$root/etc/apt/apt.conf.d/"
done
: >"$root/etc/apt/sources.list"
for suite in bookworm bookworm-updates bookworm-security; do
    line=$(source_line "$suite")
    [ -z "$line" ] || printf 'deb %s %s %s\n' "$(cut -f1 <<<"$line")" "$suite" \
        "$(cut -f3 <<<"$line")" >>"$root/etc/apt/sources.list"
done
sed 's/^/    /' "$root/etc/apt/sources.list"
# No service is started in the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

user=builder
in_root useradd --create-home --user-group --shell /bin/bash "$user"
user_ids=$(in_root id -u "$user"):$(in_root id -g "$user")

# clone DIR OWNER: a fresh clone of the commit at DIR inside the root.
clone() {
    git clone -q --no-hardlinks --no-checkout "$repo" "$root$1"
    git -C "$root$1" fetch -q "$repo" "$commit"
    git -C "$root$1" checkout -q --detach "$commit"
    chown -R "$2" "$root$1"
}

# The tests that may skip as root: lintian is no package the README names,
# and the package test runs it only where it is installed. Any other skip as
# root means that the root lacks something, which a pass would hide.
root_may_skip=" install.lintian "

# skipped LOG: the names of the tests that CTest reports as skipped in LOG.
skipped() {
    awk '/^The following tests did not run:$/ { list = 1; next }
        list && /^\t/ { sub(/^\t *[0-9]+ - /, ""); sub(/ \([A-Za-z ]+\)$/, ""); print; next }
        { list = 0 }' "$1" | sort -u
}

# run NAME AS COMMAND: COMMAND in a fresh clone in the home of AS (root or
# the plain user), with nothing of this script's environment.
run() {
    local name=$1 as=$2 command=$3 home names test unexpected=
    if [ "$as" = root ]; then
        home=/root
        clone "$home/$name" 0:0
        step "$name" in_root HOME=$home USER=root LOGNAME=root sh -c "cd $home/$name && $command" ||
            { failed=1; return; }
    else
        home=/home/$as
        clone "$home/$name" "$user_ids"
        step "$name" in_root setpriv --reuid="$as" --regid="$as" --init-groups \
            env -i HOME="$home" USER="$as" LOGNAME="$as" PATH=$base_path LANG=C.UTF-8 \
            sh -c "cd $home/$name && $command" || { failed=1; return; }
    fi
    names=$(skipped "$work/$name.log")
    [ -n "$names" ] || return 0
    if [ "$as" != root ]; then
        echo "    $(wc -l <<<"$names") tests skipped, as expected of a plain user"
        return 0
    fi
    echo "    skipped: $(tr '\n' ' ' <<<"$names")"
    for test in $names; do
        [[ $root_may_skip == *" $test "* ]] || unexpected+=" $test"
    done
    if [ -n "$unexpected" ]; then
        echo "$name FAILED: as root, tests skipped that must run:$unexpected"
        failed=1
    fi
}

echo "build packages: $build_packages"
# install PACKAGE...: with what they depend on, but no recommendations.
# shellcheck disable=SC2317 # called by step
install() { in_root apt-get update && in_root apt-get install -y --no-install-recommends "$@"; }
# shellcheck disable=SC2086 # lists of package names
step install-build install $build_packages || exit 1
run build-as-root root "$build_command"
run build-as-user "$user" "$build_command"

echo "test packages: $test_packages"
# shellcheck disable=SC2086
step install-tests install $test_packages || exit 1
run tests-as-root root "$test_command"
run tests-as-user "$user" "$test_command"

if [ "$failed" -ne 0 ]; then
    echo "FAILED: $commit does not build and test on a fresh Debian 12 as the README says"
    exit 1
fi
echo "passed: both commands of the README, as root and as a plain user, on a fresh Debian 12"
exit 0
}
