#!/usr/bin/env bash
# The test command on Debian's other release architectures: the workflow
# of a cross preset (arm64 armel armhf mips64el mipsel ppc64el s390x
# riscv64), built with Debian 12's g++-TRIPLET and run under qemu-user, in
# a Debian 12 root that mmdebstrap makes in the build tree. Debian 12's
# cross compilers conflict with gcc-multilib, which the i386 build needs on
# the host, so they live in that root and never on the host; nothing of the
# host changes (no binfmt: the tests start the programs through the
# emulator).
# Usage: tools/cross-test.sh --make-root   makes the root, all eight
#                                           compilers in it (a few minutes)
#        tools/cross-test.sh ARCH...       each ARCH's workflow in the root,
#                                           on this tree; build trees
#                                           build/ARCH, as on the host
#        tools/cross-test.sh --build PRESET...
#                                           builds each PRESET (asan-ARCH)
#                                           with its tests in the root,
#                                           and runs nothing: its programs
#                                           cannot run under qemu-user
#        tools/cross-test.sh --remove-root
# The root is build/cross-root, or PATHTRACE_CROSS_ROOT. It has the
# target's C library and C++ runtime as Debian's multiarch installs them
# (libc6:ARCH, libstdc++6:ARCH; none for riscv64 in Debian 12), which the
# package's dpkg-shlibdeps and the emulated programs use. CI=true carries
# into the root, and so do CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL (default: every core). Runs of several ARCHs at once,
# each its own process, share the root but nothing else: each has its own
# build tree and its own mount namespace. Needs root, mmdebstrap and
# unshare.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd -P)
root=${PATHTRACE_CROSS_ROOT:-$repo/build/cross-root}
# Debian architecture and GNU triplet of each cross build.
targets="arm64:aarch64-linux-gnu armel:arm-linux-gnueabi armhf:arm-linux-gnueabihf
mips64el:mips64el-linux-gnuabi64 mipsel:mipsel-linux-gnu ppc64el:powerpc64le-linux-gnu
s390x:s390x-linux-gnu riscv64:riscv64-linux-gnu"
# What the tests need beside the compilers: the README's test packages but
# valgrind (no memcheck runs in a cross build), mount and util-linux for
# the private /tmp of the examples.
packages="g++ make cmake googletest groff-base dpkg dpkg-dev file strace util-linux mount lintian libxml2-utils
qemu-user-static"
# shellcheck source=tools/debian-root.sh
. "$repo/tools/debian-root.sh"

make_root() {
    local archs=amd64 list entry arch
    list=$packages
    for entry in $targets; do
        arch=${entry%%:*}
        list="$list g++-${entry#*:}"
        [ "$arch" = riscv64 ] && continue
        archs="$archs,$arch"
        list="$list libc6:$arch libstdc++6:$arch"
    done
    make_bookworm_root apt "$archs" "$(tr -s ' \n' ',,' <<<"$list" | sed 's/,$//')"
}

# workflow ARCH: the preset's workflow in the root, on this tree bound at
# the same path, in a fresh build tree.
workflow() {
    case " $targets" in
    *[[:space:]]"$1:"*) ;;
    *) echo "$0: $1 is not one of the architectures of $targets" >&2; return 2 ;;
    esac
    rm -rf --one-file-system "$repo/build/$1"
    # shellcheck disable=SC2016 # the shell of in_root's namespace
    root_setup='mount -t proc proc "$0/proc" && mount --bind "$0/dev/pts/ptmx" "$0/dev/ptmx" &&
        mkdir -p "$0'"$repo"'" && mount --bind "'"$repo"'" "$0'"$repo"'"'
    # shellcheck disable=SC2016 # sh's own arguments
    # The parallel levels of the build and of the tests carry into the
    # root's clean environment; by default, every core of the machine.
    in_root HOME=/root CI="${CI:-}" CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
        CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}" sh -c 'cd "$1" && cmake --workflow --preset "$2"' sh "$repo" "$1"
}

# build PRESET: the preset configured and built with its tests in the
# root, in a fresh build tree, as workflow does.
build() {
    case $1 in
    asan-*) ;;
    *) echo "$0: $1 is not an asan-ARCH preset" >&2; return 2 ;;
    esac
    rm -rf --one-file-system "$repo/build/$1"
    # shellcheck disable=SC2016 # the shell of in_root's namespace
    root_setup='mount -t proc proc "$0/proc" && mount --bind "$0/dev/pts/ptmx" "$0/dev/ptmx" &&
        mkdir -p "$0'"$repo"'" && mount --bind "'"$repo"'" "$0'"$repo"'"'
    # shellcheck disable=SC2016 # sh's own arguments
    in_root HOME=/root CI="${CI:-}" sh -c 'cd "$1" && cmake --preset "$2" && cmake --build --preset "$2-tests"' \
        sh "$repo" "$1"
}

[ $# -gt 0 ] || { sed -n 's/^# Usage: //p; s/^#        //p' "$0" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (mmdebstrap, chroot, mounts)" >&2; exit 2; }
case $1 in
--make-root) make_root ;;
--remove-root) rm -rf --one-file-system "$root" ;;
--build)
    shift
    [ $# -gt 0 ] || { echo "$0: --build needs a preset" >&2; exit 2; }
    [ -x "$root/usr/bin/cmake" ] || { echo "$0: no root in $root: run $0 --make-root first" >&2; exit 2; }
    for preset in "$@"; do
        build "$preset" || { echo "$0: $preset: the build failed" >&2; exit 1; }
    done
    ;;
*)
    [ -x "$root/usr/bin/cmake" ] || { echo "$0: no root in $root: run $0 --make-root first" >&2; exit 2; }
    for arch in "$@"; do
        workflow "$arch" || { echo "$0: $arch: the workflow failed" >&2; exit 1; }
    done
    ;;
esac
