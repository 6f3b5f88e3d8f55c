#!/usr/bin/env bash
# Follows the README of COMMIT on fresh Debian 12 (bookworm) and Debian 13
# (trixie) roots that mmdebstrap makes (minbase, from deb.debian.org) and
# removes. It reads, from README.md of COMMIT, in each section named here
# the first line
#     Debian packages: `NAME NAME...`
# and the lines after it indented by four blanks (the commands, run from the
# top of a clone, in the order they appear):
#   "## Build and run"       1 command: builds and runs a program
#   "## Tests"               1 command: builds and runs every test
#   "## Install and package" 3 commands: build the package, install it,
#                            remove it
#   "## Manual pages"        1 command: shows a page from the clone
# On each root, in a clean environment, each time in a fresh clone of COMMIT
# (root's under /root, the plain user's in its home):
#   1. the build-and-run packages (no recommendations); the build-and-run
#      command as root, then as a plain user;
#   2. the package packages and the manual-page packages (man-db); as root,
#      the build-and-run command, the package commands and the manual-page
#      command, in one clone: each program run from /usr/bin prints what the
#      one in the build prints, `man -w` finds each page, and after the
#      removal every file that `dpkg -L pathtrace` listed is gone (a
#      directory may stay where another package owns it) and dpkg says that
#      pathtrace is not installed; then the packages of this step go again;
#   3. the test packages; the test command as root with CI=true, as in CI
#      (a test that would skip fails, so every package that a test needs
#      must be on the README's Tests line), then as a plain user without it.
#      The tests that did not run are read from the JUnit files that the
#      test presets write (build/*/junit.xml): as root none may be missing;
#      a plain user's are counted.
# apt answers its own questions yes in the roots. It passes when every step
# passes. The logs stay in build/fresh-machine.* when something failed.
# Needs root, mmdebstrap, unshare and xmllint (libxml2-utils).
# Usage: tools/check-fresh-machine.sh [--plan] [COMMIT]
#   --plan  print the packages and commands read from the README, and stop
# One block, read whole before it runs: the run takes long, and bash reads a
# script as it goes, so an edit or a checkout meanwhile would change it.
# shellcheck disable=SC2317 # the functions that step runs are called as "$@"
{
set -euo pipefail
umask 022
releases="bookworm:12 trixie:13"
user=builder
# Each program, the directory of the build that holds it, and its arguments,
# run in a directory that holds the files they name.
programs="resolve realpath-plain /usr/bin/
resolve realpath-follow pathfile
mapped_path mapped-path-pathfile
mapped_path mapped-path-named request
trace_flags trace-flags -d 3-5.2,7"

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)

# read_entry, the reader of the README's sections that the tests share.
# shellcheck source=tools/readme-sections.sh
. "$(dirname "$0")/readme-sections.sh"

# read_readme COMMIT: sets the packages and commands of every section.
read_readme() {
    commit=$(git -C "$repo" rev-parse --verify --quiet "$1^{commit}") ||
        { echo "not a commit: $1" >&2; exit 2; }
    readme=$(git -C "$repo" show "$commit:README.md") || exit 1
    readme_name="README.md of $commit"
    read_entry "Build and run" 1
    build_packages=$packages build_command=${commands[0]}
    read_entry "Tests" 1
    test_packages=$packages test_command=${commands[0]}
    read_entry "Install and package" 3
    package_packages=$packages package_commands=("${commands[@]}")
    read_entry "Manual pages" 1
    page_packages=$packages page_command=${commands[0]}
}

# in_root COMMAND...: COMMAND in the root $root, with a clean environment.
# shellcheck source=tools/debian-root.sh
. "$(dirname "$0")/debian-root.sh"

# as AS DIR COMMAND: the shell COMMAND in DIR of the root, as root or as
# the plain user, with a home and nothing else of this environment.
as() {
    if [ "$1" = root ]; then
        in_root HOME=/root USER=root LOGNAME=root sh -c "cd $2 && $3"
    else
        in_root setpriv --reuid="$user" --regid="$user" --init-groups -- \
            env HOME="/home/$user" USER="$user" LOGNAME="$user" sh -c "cd $2 && $3"
    fi
}

# clone AS NAME: prints the directory of a fresh clone of the commit, made
# for AS in its home (root's is closed to the plain user).
clone() {
    local dir=/root/$2 owner=0:0
    if [ "$1" != root ]; then
        dir=/home/$user/$2
        owner=$(in_root id -u "$user"):$(in_root id -g "$user") || return 1
    fi
    git clone -q --no-hardlinks --no-checkout "$repo" "$root$dir" &&
        git -C "$root$dir" fetch -q "$repo" "$commit" &&
        git -C "$root$dir" checkout -q --detach "$commit" &&
        chown -R "$owner" "$root$dir" &&
        echo "$dir"
}

# step NAME COMMAND...: runs COMMAND, its output in NAME.log; says how long
# it took, or that it failed, with the end of the log. set -e does not hold
# in a function run here: each returns its failures itself.
step() {
    local name=$1 start=$SECONDS status=0
    shift
    "$@" >"$logs/$name.log" 2>&1 </dev/null || status=$?
    if [ "$status" -eq 0 ]; then
        printf '%-8s %-24s passed in %4d s\n' "$release" "$name" $((SECONDS - start))
        return 0
    fi
    printf '%-8s %-24s FAILED (status %d) after %d s; the end of %s:\n' \
        "$release" "$name" "$status" $((SECONDS - start)) "$logs/$name.log"
    tail -n 40 "$logs/$name.log" | sed 's/^/    /'
    return 1
}

# install NAME...: the packages, with what they depend on but no
# recommendations.
install() {
    # shellcheck disable=SC2048,SC2086 # lists of package names
    in_root apt-get update && in_root apt-get install --no-install-recommends $*
}

# not_run DIR: the names of the tests of the clone DIR that did not run,
# from its JUnit files as CI's reader names them, one a line; fails where
# there is none, or one cannot be read.
not_run() {
    local files=("$root$1"/build/*/junit.xml) file said
    [ -f "${files[0]}" ] || { echo "no build/*/junit.xml in $1" >&2; return 1; }
    for file in "${files[@]}"; do
        said=$("$(dirname "$0")/junit-all-ran.sh" "$file" 2>&1) && continue
        grep -q '^did not run: ' <<<"$said" || { echo "$said" >&2; return 1; }
        # A test that failed ran; its step has failed already.
        sed -n '/ (status fail)$/d; s/^did not run: \(.*\) (status [a-z]*)$/\1/p' <<<"$said"
    done
}

# run NAME AS COMMAND [tests]: COMMAND in a fresh clone as AS; with "tests",
# root runs it with CI=true, and the tests that did not run are checked.
run() {
    local dir names command=$3
    dir=$(clone "$2" "$1") || return 1
    [ "${4:-}" != tests ] || [ "$2" != root ] || command="export CI=true && $command"
    step "$1" as "$2" "$dir" "$command" || return 1
    [ "${4:-}" = tests ] || return 0
    names=$(not_run "$dir" | sort -u) || return 1
    if [ "$2" != root ]; then
        echo "         $(grep -c . <<<"$names") tests did not run, as expected of a plain user"
        return 0
    fi
    [ -z "$names" ] ||
        { echo "         FAILED: as root, these tests must run: $(paste -s -d ' ' <<<"$names")"; return 1; }
}

# programs_match DIR: each program from /usr/bin prints what the one built in
# the clone DIR prints, and exits with 0.
programs_match() {
    local directory name args
    mkdir -p "$root/root/programs" &&
        printf '//usr/./' >"$root/root/programs/pathfile" &&
        printf usr/lib >"$root/root/programs/request" || return 1
    while read -r directory name args; do
        as root /root/programs "/usr/bin/$name $args" >"$logs/installed.out" ||
            { echo "/usr/bin/$name $args: status $?"; return 1; }
        as root /root/programs "$1/build/release/$directory/$name $args" >"$logs/built.out" ||
            { echo "$1/build/release/$directory/$name $args: status $?"; return 1; }
        diff -u --label expected --label actual "$logs/built.out" "$logs/installed.out" ||
            { echo "/usr/bin/$name (actual) differs from the build's (expected)"; return 1; }
        echo "/usr/bin/$name $args: as built"
    done <<<"$programs"
}

# pages_found: man -w finds the installed page of each program.
pages_found() {
    local directory name args page
    while read -r directory name args; do
        page=$(in_root man -w "$name")
        [ "$page" = "/usr/share/man/man1/$name.1.gz" ] ||
            { echo "man -w $name: '$page'"; return 1; }
        echo "man -w $name: $page"
    done <<<"$programs"
}

# all_gone LISTED: after the removal, no path of the file LISTED is left
# but directories that another package owns, and dpkg says that pathtrace
# is not installed.
all_gone() {
    local path left=0 owners status
    while IFS= read -r path; do
        [ -e "$root$path" ] || [ -L "$root$path" ] || continue
        if [ -d "$root$path" ] && [ ! -L "$root$path" ]; then
            owners=$(in_root dpkg-query -S "$path" 2>/dev/null) || owners=
            owners=$(sed 's/: .*//; s/, /\n/g' <<<"$owners" | grep -v -x pathtrace)
            if [ "$path" = /. ] || [ -n "$owners" ]; then continue; fi
        fi
        echo "left after the removal: $path"
        left=1
    done <"$1"
    # shellcheck disable=SC2016 # dpkg-query's format
    status=$(in_root dpkg-query -W -f '${Status}' pathtrace 2>/dev/null || true)
    case $status in
    *" installed") echo "dpkg -s pathtrace: $status"; return 1 ;;
    esac
    return "$left"
}

# package_route: step 2 of the header, as root in one clone.
package_route() {
    local dir before added=() name
    # shellcheck disable=SC2016 # dpkg-query's format
    before=$(in_root dpkg-query -W -f '${Package}\n') || return 1
    for name in $package_packages $page_packages; do
        grep -q -x -F "$name" <<<"$before" || added+=("$name")
    done
    step install-package install "$package_packages $page_packages" || return 1
    dir=$(clone root package) || return 1
    step package-build as root "$dir" "$build_command" || return 1
    step package as root "$dir" "${package_commands[0]}" || return 1
    step package-install as root "$dir" "${package_commands[1]}" || return 1
    in_root dpkg -L pathtrace >"$logs/listed" || return 1
    step package-programs programs_match "$dir" || return 1
    step package-pages pages_found || return 1
    step manual-page as root "$dir" "$page_command" || return 1
    step package-remove as root "$dir" "${package_commands[2]}" || return 1
    step package-gone all_gone "$logs/listed" || return 1
    [ ${#added[@]} -eq 0 ] || step purge-package in_root apt-get purge --autoremove "${added[@]}"
}

# in_root_checks RELEASE ROOT: the steps of the header on ROOT, from
# mmdebstrap's customize hook.
in_root_checks() {
    release=$1 root=$2 logs=$work/$1 failed=0
    mkdir -p "$logs"
    printf 'APT::Get::Assume-Yes "true";\n' >"$root/etc/apt/apt.conf.d/90assume-yes"
    in_root useradd --create-home --user-group --shell /bin/bash "$user"
    step install-build install "$build_packages" || return 1
    run build-as-root root "$build_command" || failed=1
    run build-as-user "$user" "$build_command" || failed=1
    package_route || failed=1
    step install-tests install "$test_packages" || return 1
    run tests-as-root root "$test_command" tests || failed=1
    run tests-as-user "$user" "$test_command" tests || failed=1
    return "$failed"
}

if [ "${1:-}" = --in-root ]; then
    read_readme "$PATHTRACE_FRESH_COMMIT"
    work=$PATHTRACE_FRESH_WORK
    in_root_checks "$2" "$3"
    exit
fi

plan_only=0
if [ "${1:-}" = --plan ]; then
    plan_only=1
    shift
fi
[ $# -le 1 ] || { echo "usage: $0 [--plan] [COMMIT]" >&2; exit 2; }
read_readme "${1:-HEAD}"
if [ $plan_only -eq 1 ]; then
    printf '%-17s %s\n' "releases:" "$releases" \
        "build packages:" "$build_packages" "build command:" "$build_command" \
        "package packages:" "$package_packages $page_packages" \
        "package command:" "${package_commands[0]}" "install command:" "${package_commands[1]}" \
        "remove command:" "${package_commands[2]}" "manual command:" "$page_command" \
        "test packages:" "$test_packages" "test command:" "$test_command"
    exit 0
fi
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (mmdebstrap, chroot, mounts)" >&2; exit 2; }
for tool in mmdebstrap:mmdebstrap xmllint:libxml2-utils unshare:util-linux; do
    command -v "${tool%:*}" >/dev/null ||
        { echo "$0: needs ${tool%:*} (Debian: ${tool#*:})" >&2; exit 2; }
done

mkdir -p "$repo/build"
work=$(mktemp -d "$repo/build/fresh-machine.XXXXXX")
cp "$0" "$work/check"
cp "$(dirname "$0")/readme-sections.sh" "$work/"
cp "$(dirname "$0")/debian-root.sh" "$work/debian-root.sh"
cp "$(dirname "$0")/junit-all-ran.sh" "$work/junit-all-ran.sh"
export PATHTRACE_FRESH_COMMIT=$commit PATHTRACE_FRESH_WORK=$work
status=0
for entry in $releases; do
    release=${entry%:*} start=$SECONDS
    echo "checking $commit on a fresh Debian ${entry#*:} ($release) from deb.debian.org"
    # In a mount namespace of its own: whatever is mounted in the root goes
    # with it. The root itself is mmdebstrap's, in $work, removed at the end.
    TMPDIR=$work unshare -m --propagation private -- mmdebstrap --quiet --variant=minbase \
        --customize-hook="\"$work/check\" --in-root $release \"\$1\"" "$release" /dev/null \
        "deb http://deb.debian.org/debian $release main" \
        "deb http://deb.debian.org/debian $release-updates main" \
        "deb http://deb.debian.org/debian-security $release-security main" </dev/null || status=1
    echo "$release: $((SECONDS - start)) s in all, the root's making included"
    # What mmdebstrap may leave after a failure; nothing is mounted here.
    rm -rf --one-file-system "$work"/mmdebstrap.*
done
if [ "$status" -ne 0 ]; then
    echo "FAILED: $commit does not build, test and package as its README says; logs: $work"
    exit 1
fi
rm -rf --one-file-system "$work"
echo "passed: the README's commands, as root and as a plain user, on fresh Debian 12 and 13"
exit 0
}
