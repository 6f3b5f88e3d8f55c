#!/usr/bin/env bash
# Follows the README of COMMIT on fresh Debian 12 (bookworm) and Debian 13
# (trixie) roots that mmdebstrap makes (minbase, from the archive that this
# host's apt takes: tools/host-mirror.sh) and removes, both at once. It
# reads, from README.md of COMMIT, in each section named here the first
# line
#     Debian packages: `NAME NAME...`
# and the lines after it indented by four blanks (the commands, run from the
# top of a clone, in the order they appear):
#   "## Build and run"       1 command: builds and runs a program
#   "## Tests"               1 command: builds and runs every test
#   "## Install and package" 4 commands: install what the package build
#                            needs, build the package, install it, remove it
#   "## Manual pages"        1 command: shows a page from the clone
# On each root, in a clean environment, as root in one fresh clone of
# COMMIT under /root, each command once, exactly as the README gives it:
#   1. the build-and-run packages (no recommendations); the build-and-run
#      command;
#   2. the package packages and the manual-page packages; the package
#      commands and the manual-page command; then every package that this
#      step installed goes again. The package is built with
#      DEB_BUILD_OPTIONS=nocheck: its tests run in tools/debian-qa.sh's
#      build, in a root of the release with only the Build-Depends;
#   3. the test packages; on Debian 13, the test command with CI=true, as
#      in CI (a test that would skip fails, so every package that a test
#      needs must be on the README's Tests line). The JUnit files that the
#      test presets write (build/*/junit.xml) must record every test as run.
# On Debian 12, instead, a plain user runs the build-and-run command and
# the test command in a fresh clone in its home; the tests that did not run
# for want of root are counted. As root on Debian 12, the host's own test
# steps run the test command, and debian-qa's build and autopkgtest as
# real root run every test with only the Build-Depends. Each command
# passes on its exit status: what the package holds, and that it installs
# and goes cleanly, the package build, lintian and piuparts of
# tools/debian-qa.sh prove.
# apt answers its own questions yes in the roots. It passes when every step
# passes. The logs stay in build/fresh-machine.* when something failed.
# Needs root, mmdebstrap, unshare and xmllint (libxml2-utils).
# Usage: tools/check-fresh-machine.sh [--plan] [--release RELEASE] [COMMIT]
#   --plan     print the packages and commands read from the README, and stop
#   --release  only RELEASE (bookworm or trixie)
# One block, read whole before it runs: the run takes long, and bash reads a
# script as it goes, so an edit or a checkout meanwhile would change it.
# shellcheck disable=SC2317 # the functions that step runs are called as "$@"
{
set -euo pipefail
umask 022
releases="bookworm:12 trixie:13"
# The release on which the plain user runs its commands.
user_release=bookworm
user=builder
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
    read_entry "Install and package" 4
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

# tests AS DIR NAME: the test command in the clone DIR as AS, root's with
# CI=true; as root every test must have run, a plain user's are counted.
tests() {
    local names command=$test_command
    [ "$1" != root ] || command="export CI=true && $command"
    step "$3" as "$1" "$2" "$command" || return 1
    names=$(not_run "$2" | sort -u) || return 1
    if [ "$1" != root ]; then
        echo "         $(grep -c . <<<"$names") tests did not run, as expected of a plain user"
        return 0
    fi
    [ -z "$names" ] ||
        { echo "         FAILED: as root, these tests must run: $(paste -s -d ' ' <<<"$names")"; return 1; }
}

# installed: the packages installed in the root, one a line.
installed() {
    # shellcheck disable=SC2016 # dpkg-query's format
    in_root dpkg-query -W -f '${db:Status-Abbrev} ${binary:Package}\n' | sed -n 's/^ii  *//p' | sort
}

# package_route DIR: step 2 of the header, as root in the clone DIR; then
# every package that it installed goes again, so that the test step has
# only what the README's Tests line names.
package_route() {
    local before added
    before=$(installed) || return 1
    step install-package install "$package_packages $page_packages" || return 1
    step package-build-deps as root "$1" "${package_commands[0]}" || return 1
    # The package build's tests are tools/debian-qa.sh's, in a root with
    # only the Build-Depends: here the package is built without them.
    step package as root "$1" "DEB_BUILD_OPTIONS=nocheck ${package_commands[1]}" || return 1
    step package-install as root "$1" "${package_commands[2]}" || return 1
    step manual-page as root "$1" "$page_command" || return 1
    step package-remove as root "$1" "${package_commands[3]}" || return 1
    added=$(comm -13 <(echo "$before") <(installed)) || return 1
    # shellcheck disable=SC2086 # a list of package names
    [ -z "$added" ] || step purge-package in_root apt-get purge $added
}

# in_root_checks RELEASE ROOT: the steps of the header on ROOT, from
# mmdebstrap's customize hook.
in_root_checks() {
    local dir
    release=$1 root=$2 logs=$work/$1
    mkdir -p "$logs"
    printf 'APT::Get::Assume-Yes "true";\n' >"$root/etc/apt/apt.conf.d/90assume-yes"
    step install-build install "$build_packages" || return 1
    dir=$(clone root pathtrace) || return 1
    step build as root "$dir" "$build_command" || return 1
    package_route "$dir" || return 1
    step install-tests install "$test_packages" || return 1
    if [ "$release" != "$user_release" ]; then
        tests root "$dir" tests
        return
    fi
    in_root useradd --create-home --user-group --shell /bin/bash "$user" || return 1
    dir=$(clone "$user" pathtrace) || return 1
    step build-as-user as "$user" "$dir" "$build_command" || return 1
    tests "$user" "$dir" tests-as-user
}

if [ "${1:-}" = --in-root ]; then
    read_readme "$PATHTRACE_FRESH_COMMIT"
    work=$PATHTRACE_FRESH_WORK
    in_root_checks "$2" "$3"
    exit
fi

plan_only=0 only=
while [ $# -gt 0 ]; do
    case $1 in
    --plan) plan_only=1 ;;
    --release)
        if [ $# -lt 2 ] || [[ " $releases" != *" $2:"* ]]; then
            echo "$0: --release takes one of: $releases" >&2
            exit 2
        fi
        only=$2
        shift
        ;;
    *) break ;;
    esac
    shift
done
[ $# -le 1 ] || { echo "usage: $0 [--plan] [--release RELEASE] [COMMIT]" >&2; exit 2; }
if [ -n "$only" ]; then
    for entry in $releases; do
        [ "${entry%:*}" != "$only" ] || releases=$entry
    done
fi
read_readme "${1:-HEAD}"
if [ $plan_only -eq 1 ]; then
    printf '%-19s %s\n' "releases:" "$releases" \
        "build packages:" "$build_packages" "build command:" "$build_command" \
        "package packages:" "$package_packages $page_packages" \
        "build-deps command:" "${package_commands[0]}" "package command:" "${package_commands[1]}" \
        "install command:" "${package_commands[2]}" "remove command:" "${package_commands[3]}" \
        "manual command:" "$page_command" \
        "test packages:" "$test_packages" "test command:" "$test_command" \
        "plain user on:" "$user_release"
    exit 0
fi
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (mmdebstrap, chroot, mounts)" >&2; exit 2; }
for tool in mmdebstrap:mmdebstrap xmllint:libxml2-utils unshare:util-linux; do
    command -v "${tool%:*}" >/dev/null ||
        { echo "$0: needs ${tool%:*} (Debian: ${tool#*:})" >&2; exit 2; }
done
archive=$("$repo/tools/host-mirror.sh" archive)
security=$("$repo/tools/host-mirror.sh" security)

mkdir -p "$repo/build"
work=$(mktemp -d "$repo/build/fresh-machine.XXXXXX")
cp "$0" "$work/check"
cp "$(dirname "$0")/readme-sections.sh" "$work/"
cp "$(dirname "$0")/debian-root.sh" "$work/debian-root.sh"
cp "$(dirname "$0")/junit-all-ran.sh" "$work/junit-all-ran.sh"
export PATHTRACE_FRESH_COMMIT=$commit PATHTRACE_FRESH_WORK=$work

# fresh RELEASE NUMBER: the root of RELEASE made, checked and removed.
fresh() {
    local start=$SECONDS status=0
    echo "checking $commit on a fresh Debian $2 ($1) from $archive"
    mkdir "$work/$1.tmp"
    # In a mount namespace of its own: whatever is mounted in the root goes
    # with it. The root itself is mmdebstrap's, in $work, removed at the end.
    TMPDIR=$work/$1.tmp unshare -m --propagation private -- mmdebstrap --quiet --variant=minbase \
        --customize-hook="\"$work/check\" --in-root $1 \"\$1\"" "$1" /dev/null \
        "deb $archive $1 main" "deb $archive $1-updates main" \
        "deb $security $1-security main" </dev/null || status=1
    echo "$1: $((SECONDS - start)) s in all, the root's making included"
    # What mmdebstrap may leave after a failure; nothing is mounted here.
    rm -rf --one-file-system "$work/$1.tmp"
    return "$status"
}

pids=()
for entry in $releases; do
    fresh "${entry%:*}" "${entry#*:}" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
if [ "$status" -ne 0 ]; then
    echo "FAILED: $commit does not build, test and package as its README says; logs: $work"
    exit 1
fi
rm -rf --one-file-system "$work"
echo "passed: the README's commands on fresh $(for e in $releases; do printf 'Debian %s ' "${e#*:}"; done| sed 's/ $//')"
exit 0
}
