#!/usr/bin/env bash
# Debian's own checks of the source package of the committed HEAD, on
# Debian 12 (bookworm) and Debian 13 (trixie), each in a root of its own
# that mmdebstrap makes from the archive that this host's apt takes
# (tools/host-mirror.sh). Every subcommand has its own scratch directory
# under build/debian-qa/ and its own log in build/debian-qa/logs/, so that
# any of them can run at the same time as the others:
#   roots [RELEASE...]   a minbase tarball (with apt-utils, which
#                        autopkgtest-virt-unshare needs) per release, all
#                        at once: build/debian-qa/roots/RELEASE.tar.gz
#   build RELEASE        the package built from its source package by
#                        dpkg-buildpackage in a fresh root that has only
#                        build-essential and the Build-Depends, tests
#                        included, as a plain user with CI=true; passes
#                        only where the package build ran tests and each
#                        passed, as CTest's record says. The results go to
#                        build/debian-qa/out/RELEASE/
#   lintian RELEASE      lintian, of RELEASE, on the source and binary
#                        packages that build made; fails on any error or
#                        warning
#   piuparts RELEASE     install, remove and purge of the binary package
#                        in a fresh root made from the release's tarball;
#                        fails on what is left behind
#   autopkgtest RELEASE  debian/tests against the installed package, in a
#                        fresh root from the tarball (autopkgtest-virt-unshare)
#   autopkgtest-root RELEASE  the same as real root, the tests that need it
#                        included (autopkgtest-virt-chroot on a fresh root
#                        from the tarball)
#   reprotest RELEASE    the package built twice in a fresh root of the
#                        release, the second build at another path, time,
#                        umask, locale, home and environment; diffoscope
#                        shows any difference
#   fresh RELEASE        tools/check-fresh-machine.sh on that release
#   all                  all of it, both releases at once: the roots, then
#                        the builds, reprotests and fresh-machine checks,
#                        then lintian, piuparts and autopkgtest-root of
#                        each build as it ends, and autopkgtest of Debian
#                        13's. Says what passed, how long each took and
#                        the processor time it took; fails where any failed
# Needs root, mmdebstrap, lintian, piuparts, autopkgtest, reprotest,
# diffoscope, dpkg-dev and git; runs with no
# standard input. The tools' own scratch files go to the step's directory,
# but where the testbed is a chroot, which would take TMPDIR in with it.
# Usage: tools/debian-qa.sh SUBCOMMAND [ARG...]
# shellcheck disable=SC2317 # the functions that logged runs are called as "$@"
set -euo pipefail
umask 022
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
qa=$repo/build/debian-qa
releases="bookworm trixie"
# The release whose `all` runs autopkgtest in a user namespace too.
unshare_release=trixie
user=builder
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=tools/debian-root.sh
. "$repo/tools/debian-root.sh"
# What in_root mounts in a root before it enters it.
# shellcheck disable=SC2016,SC2034 # the shell of in_root's namespace
root_setup='mount -t proc proc "$0/proc" && mount --bind "$0/dev/pts/ptmx" "$0/dev/ptmx"'

usage() {
    sed -n 's/^# Usage: /usage: /p' "$0" >&2
    echo "  SUBCOMMAND: roots [RELEASE...] | build|lintian|piuparts|autopkgtest|autopkgtest-root|reprotest|fresh RELEASE" \
        "| all; RELEASE: $releases (the header of $0 says more)" >&2
    exit 2
}

# scratch NAME: prints a new scratch directory for NAME.
scratch() {
    mkdir -p "$qa"
    mktemp -d "$qa/$1.XXXXXX"
}

# release_ok RELEASE: fails where RELEASE is not one of $releases.
release_ok() {
    case " $releases " in
    *" ${1:-} "*) return 0 ;;
    esac
    echo "debian-qa: a release is one of: $releases" >&2
    return 2
}

# sources RELEASE: the one-line sources of RELEASE, one a line.
sources() {
    local archive security
    archive=$("$repo/tools/host-mirror.sh" archive) || return 1
    security=$("$repo/tools/host-mirror.sh" security) || return 1
    printf '%s\n' "deb $archive $1 main" "deb $archive $1-updates main" \
        "deb $security $1-security main"
}

# tarball RELEASE: prints the release's tarball, or fails saying how to
# make it.
tarball() {
    [ -f "$qa/roots/$1.tar.gz" ] ||
        { echo "no $qa/roots/$1.tar.gz: run $0 roots first" >&2; return 1; }
    echo "$qa/roots/$1.tar.gz"
}

# built RELEASE: prints the .changes file of the release's build, or fails
# saying how to make it.
built() {
    local changes=("$qa/out/$1"/pathtrace_*.changes)
    [ -f "${changes[0]}" ] ||
        { echo "no package built for $1 in $qa/out/$1: run $0 build $1 first" >&2; return 1; }
    echo "${changes[0]}"
}

# unpack TARBALL DIR: a root in DIR, from TARBALL, that reaches the
# network as the host does.
unpack() {
    mkdir -p "$2" && tar -x -p --numeric-owner -f "$1" -C "$2" &&
        cp -L /etc/resolv.conf "$2/etc/resolv.conf"
}

# new_root NAME RELEASE: sets dir to a new scratch directory for NAME, and
# root to a root in it from the release's tarball, its package lists
# updated; the caller declares both local.
new_root() {
    local tar
    tar=$(tarball "$2") || return 1
    dir=$(scratch "$1") || return 1
    root=$dir/root
    unpack "$tar" "$root" && in_root apt-get update
}

# new_root_with_source NAME RELEASE: new_root, and the source package of
# HEAD made in dir/source and copied into the root's /build; sets dsc to
# its .dsc on the host. The caller declares dir, root and dsc local.
new_root_with_source() {
    new_root "$1" "$2" || return 1
    mkdir "$dir/source" "$root/build"
    dsc=$(source_package "$dir/source") || return 1
    cp "$dir/source"/* "$root/build/"
}

# wait_all PID...: waits for every PID; fails where any of them failed.
wait_all() {
    local pid status=0
    for pid in "$@"; do
        wait "$pid" || status=1
    done
    return "$status"
}

# with_subids DIR COMMAND...: COMMAND in a mount namespace of its own,
# where /etc/subuid and /etc/subgid (copies in DIR) give root 65536 ids
# for user namespaces, as autopkgtest's unshare mode needs. The host's
# files stay as they are.
with_subids() {
    local dir=$1 file
    shift
    for file in subuid subgid; do
        [ -f "/etc/$file" ] || { echo "no /etc/$file to bind a copy over" >&2; return 1; }
        grep -v '^root:' "/etc/$file" >"$dir/$file" 2>/dev/null || true
        echo "root:100000:65536" >>"$dir/$file"
    done
    # shellcheck disable=SC2016 # sh's own arguments
    unshare -m --propagation private -- sh -c 'mount --bind "$0/subuid" /etc/subuid &&
        mount --bind "$0/subgid" /etc/subgid && exec "$@"' "$dir" "$@"
}

# source_package DIR: the source package of the committed HEAD in DIR;
# prints its .dsc.
source_package() {
    local version
    git -C "$repo" archive --prefix=pathtrace/ HEAD | tar -x -C "$1"
    [ -f "$1/pathtrace/debian/control" ] || { echo "HEAD has no debian/control" >&2; return 1; }
    version=$(cd "$1/pathtrace" && dpkg-parsechangelog -S Version)
    mv "$1/pathtrace" "$1/pathtrace-${version%-*}"
    # A non-native package needs its upstream tarball beside it.
    if grep -q quilt "$1/pathtrace-${version%-*}/debian/source/format" 2>/dev/null; then
        git -C "$repo" archive --prefix="pathtrace-${version%-*}/" HEAD -- . ':!debian' |
            xz -T1 >"$1/pathtrace_${version%-*}.orig.tar.xz"
    fi
    (cd "$1" && dpkg-source -b "pathtrace-${version%-*}" >&2)
    rm -rf "${1:?}/pathtrace-${version%-*}"
    echo "$1/pathtrace_${version#*:}.dsc"
}

# tests_ran TREE: the package build in the source tree TREE ran tests, and
# every one ran and passed, as the JUnit report that debian/rules has ctest
# write says (CI's one reader of those files judges it). A build whose
# tests were never run leaves none, or one with no test; a skip is no pass.
tests_ran() {
    local reports=()
    mapfile -t reports < <(find "$1" -path '*/Testing/package-build-tests.xml')
    [ ${#reports[@]} -eq 1 ] ||
        { echo "the package build left ${#reports[@]} test reports, not one: did its tests run?" >&2; return 1; }
    "$repo/tools/junit-all-ran.sh" "${reports[0]}"
}

# make_roots RELEASE...: the tarballs, all at once.
make_roots() {
    local release pids=()
    mkdir -p "$qa/roots"
    for release in "$@"; do
        logged "roots-$release" make_root "$release" &
        pids+=($!)
    done
    wait_all "${pids[@]}"
}

# make_root RELEASE: one tarball. mmdebstrap's scratch files stay in the
# scratch directory; in a mount namespace of its own, whatever it mounts
# goes with it.
make_root() {
    local dir list
    dir=$(scratch "roots-$1")
    mapfile -t list < <(sources "$1")
    [ ${#list[@]} -eq 3 ] || return 1
    TMPDIR=$dir unshare -m --propagation private -- mmdebstrap --variant=minbase \
        --include=apt-utils "$1" "$dir/$1.tar.gz" "${list[@]}" </dev/null || return 1
    mv "$dir/$1.tar.gz" "$qa/roots/$1.tar.gz"
    rm -rf --one-file-system "$dir"
}

# build RELEASE: see the header.
build() {
    local dir dsc root
    new_root_with_source "build-$1" "$1" || return 1
    in_root apt-get install -y --no-install-recommends build-essential || return 1
    in_root apt-get build-dep -y --no-install-recommends "/build/$(basename "$dsc")" || return 1
    in_root useradd --create-home --user-group "$user"
    chown -R "$(in_root id -u "$user"):$(in_root id -g "$user")" "$root/build"
    # shellcheck disable=SC2016 # sh's own arguments
    in_root setpriv --reuid="$user" --regid="$user" --init-groups -- \
        env HOME="/home/$user" CI=true DEB_BUILD_OPTIONS="parallel=$jobs" sh -c \
        'cd /build && dpkg-source -x "$1" src && cd src && dpkg-buildpackage -us -uc' sh \
        "$(basename "$dsc")" || return 1
    tests_ran "$root/build/src" || return 1
    # What no Debian tool checks: the files, modes, pages and Depends.
    "$repo/tests/install/check_package.sh" "$(ls "$root/build"/pathtrace_*.deb)" "$repo" || return 1
    rm -rf "$qa/out/$1"
    mkdir -p "$qa/out/$1"
    cp "$root/build"/*.deb "$root/build"/*.changes "$root/build"/*.buildinfo "$root/build"/*.dsc \
        "$root/build"/*.tar.* "$qa/out/$1/"
    rm -rf --one-file-system "$dir"
}

# run_lintian RELEASE: lintian of RELEASE, in a fresh root, on the
# packages of the release's build.
run_lintian() {
    local changes dir root
    changes=$(built "$1") || return 1
    new_root "lintian-$1" "$1" || return 1
    mkdir "$root/packages"
    cp "$qa/out/$1"/* "$root/packages/"
    in_root apt-get install -y --no-install-recommends lintian || return 1
    in_root lintian --version
    in_root lintian --fail-on error,warning --display-info --tag-display-limit=0 \
        "/packages/$(basename "$changes")" || return 1
    rm -rf --one-file-system "$dir"
}

# run_piuparts RELEASE: see the header.
run_piuparts() {
    local dir archive security
    built "$1" >/dev/null || return 1
    dir=$(scratch "piuparts-$1")
    archive=$("$repo/tools/host-mirror.sh" archive) || return 1
    security=$("$repo/tools/host-mirror.sh" security) || return 1
    mkdir "$dir/tmp"
    # debconf's scratch directory is made by apt-utils' preconfiguration
    # of any package, this one's included, and kept.
    TMPDIR=$dir piuparts --basetgz="$(tarball "$1")" --distribution="$1" --tmpdir="$dir/tmp" \
        --mirror="$archive main" --extra-repo="deb $archive $1-updates main" \
        --extra-repo="deb $security $1-security main" --log-file="$dir/piuparts.log" \
        --ignore=/var/cache/debconf/tmp.ci/ "$qa/out/$1"/pathtrace_*.deb || return 1
    rm -rf --one-file-system "$dir"
}

# run_autopkgtest RELEASE: see the header.
run_autopkgtest() {
    local changes dir
    changes=$(built "$1") || return 1
    dir=$(scratch "autopkgtest-$1")
    TMPDIR=$dir with_subids "$dir" autopkgtest --apt-upgrade --output-dir="$dir/out" "$changes" -- \
        unshare --release="$1" --tarball="$(tarball "$1")" --prefix="$dir/testbed." || return 1
    rm -rf --one-file-system "$dir"
}

# run_autopkgtest_root RELEASE: see the header. autopkgtest-virt-chroot
# does not revert what a test changes, so its root is a fresh one, in a
# mount namespace that goes with it, removed at the end.
run_autopkgtest_root() {
    local changes dir root
    changes=$(built "$1") || return 1
    new_root "autopkgtest-root-$1" "$1" || return 1
    with_root_mounted autopkgtest --output-dir="$dir/out" "$changes" -- chroot "$root" || return 1
    rm -rf --one-file-system "$dir"
}

# run_reprotest: see the header. The second build varies the build path,
# the time (faketime), the umask, the locale and time zone, the
# environment and the home; no user_group variation: the package's owners
# come from dpkg-deb (Rules-Requires-Root: no), not from the builder.
run_reprotest() {
    local dir dsc root
    new_root_with_source "reprotest-$1" "$1" || return 1
    in_root apt-get install -y --no-install-recommends build-essential faketime locales-all || return 1
    in_root env DEB_BUILD_PROFILES=nocheck apt-get build-dep -y --no-install-recommends \
        "/build/$(basename "$dsc")" || return 1
    (cd "$dir/source" && dpkg-source -x "$(basename "$dsc")" src >/dev/null) || return 1
    # reprotest's chroot testbed is the root, mounted as in_root's.
    with_root_mounted reprotest --verbosity=1 --store-dir="$dir/store" \
        --variations=-all,+build_path,+time,+umask,+locales,+timezone,+environment,+home,+exec_path,+num_cpus \
        --build-command='DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage --no-sign -b -Pnocheck' \
        --diffoscope-arg=--text-color=never \
        "$dir/source/src" '../*.deb' -- chroot "$root" || return 1
    rm -rf --one-file-system "$dir"
}

# children_ticks VAR: sets VAR to the processor time, in ticks, of the
# waited-for children of this shell so far (fields 16 and 17 of
# /proc/PID/stat); read in this shell, not in a command substitution's.
children_ticks() {
    local stat fields
    read -r stat <"/proc/$BASHPID/stat"
    read -r -a fields <<<"${stat##*) }"
    printf -v "$1" '%d' $((fields[13] + fields[14]))
}

# logged NAME COMMAND...: COMMAND with its output in logs/NAME.log; says
# how long it took and the processor time its processes took, or that it
# failed, with the end of the log.
logged() {
    local name=$1 start=$SECONDS status=0 log before after cpu
    shift
    mkdir -p "$qa/logs"
    log=$qa/logs/$name.log
    children_ticks before
    "$@" >"$log" 2>&1 </dev/null || status=$?
    children_ticks after
    cpu=$(((after - before) / $(getconf CLK_TCK)))
    if [ "$status" -eq 0 ]; then
        printf '%-25s passed in %4d s (processor time %d s)\n' "$name" $((SECONDS - start)) "$cpu"
        return 0
    fi
    printf '%-25s FAILED (status %d) after %d s (processor time %d s); the end of %s:\n' \
        "$name" "$status" $((SECONDS - start)) "$cpu" "$log"
    tail -n 60 "$log" | sed 's/^/    /'
    return 1
}

# checks_of_build RELEASE: the build, then lintian, piuparts and the
# autopkgtest runs of it at once: as real root on every release, and in a
# user namespace on $unshare_release alone. The real root's run makes
# every test of the other's, and those that need real root; the other
# runs them as user 0 without root's rights, as a package build may run,
# which one release shows.
checks_of_build() {
    local pids=()
    logged "build-$1" build "$1" || return 1
    logged "lintian-$1" run_lintian "$1" &
    pids+=($!)
    logged "piuparts-$1" run_piuparts "$1" &
    pids+=($!)
    if [ "$1" = "$unshare_release" ]; then
        logged "autopkgtest-$1" run_autopkgtest "$1" &
        pids+=($!)
    fi
    logged "autopkgtest-root-$1" run_autopkgtest_root "$1" &
    pids+=($!)
    wait_all "${pids[@]}"
}

# run_all: see the header.
run_all() {
    local release pids=() start=$SECONDS
    # shellcheck disable=SC2086 # the list of releases
    make_roots $releases || return 1
    for release in $releases; do
        checks_of_build "$release" &
        pids+=($!)
        logged "fresh-$release" "$repo/tools/check-fresh-machine.sh" --release "$release" &
        pids+=($!)
        logged "reprotest-$release" run_reprotest "$release" &
        pids+=($!)
    done
    if ! wait_all "${pids[@]}"; then
        echo "debian-qa: FAILED after $((SECONDS - start)) s; logs in $qa/logs"
        return 1
    fi
    echo "debian-qa: every check passed in $((SECONDS - start)) s"
}

# main SUBCOMMAND [ARG...]: see the header.
main() {
    [ $# -gt 0 ] || usage
    [ "$(id -u)" -eq 0 ] || { echo "$0: needs root (mmdebstrap, chroot, mounts)" >&2; exit 2; }
    command=$1
    shift
    case $command in
    roots)
        for release in "$@"; do release_ok "$release" || exit 2; done
        # shellcheck disable=SC2086 # the list of releases
        [ $# -gt 0 ] || set -- $releases
        make_roots "$@"
        ;;
    build | lintian | piuparts | autopkgtest | autopkgtest-root | reprotest | fresh)
        [ $# -eq 1 ] || usage
        release_ok "$1" || exit 2
        case $command in
        build) logged "build-$1" build "$1" ;;
        lintian) logged "lintian-$1" run_lintian "$1" ;;
        piuparts) logged "piuparts-$1" run_piuparts "$1" ;;
        autopkgtest) logged "autopkgtest-$1" run_autopkgtest "$1" ;;
        autopkgtest-root) logged "autopkgtest-root-$1" run_autopkgtest_root "$1" ;;
        reprotest) logged "reprotest-$1" run_reprotest "$1" ;;
        fresh) logged "fresh-$1" "$repo/tools/check-fresh-machine.sh" --release "$1" ;;
        esac
        ;;
    all)
        [ $# -eq 0 ] || usage
        run_all
        ;;
    *) usage ;;
    esac
}

# On one line: bash reads a script as it goes, and an edit of this file
# while a long run goes on must not change what the run does after main.
main "$@"; exit
