# shellcheck shell=bash
# Sourced by the checks that run commands in a Debian root that mmdebstrap
# made: tools/check-fresh-machine.sh, tools/cross-test.sh,
# tools/cross-package.sh and tools/debian-qa.sh. Needs $root,
# the root's directory, and root's rights.

# with_root_mounted COMMAND...: COMMAND, on the host, in a mount namespace
# of its own in which the root is bound onto itself, so that its / is a
# mount point, as unshare -m in the tests needs, and has terminals of its
# own: those of mmdebstrap's devpts belong to user 5, which a plain user
# cannot open. Where root_setup is set, it is shell that runs in that
# namespace first, with the root in $0 (mounts of its own: a root outside
# mmdebstrap's hooks needs /proc). Whatever is mounted goes with the
# namespace.
# shellcheck disable=SC2154 # root is the caller's
with_root_mounted() {
    # shellcheck disable=SC2016 # sh's own arguments
    unshare -m --propagation private -- sh -c 'mount --rbind "$0" "$0" &&
        mount -t devpts -o newinstance,gid=5,mode=620,ptmxmode=666 devpts "$0/dev/pts" &&
        '"${root_setup:-:}"' &&
        exec "$@"' "$root" "$@"
}

# in_root COMMAND...: COMMAND in the root, so mounted, with a clean
# environment.
in_root() {
    with_root_mounted chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive ${http_proxy:+http_proxy=$http_proxy} \
        ${https_proxy:+https_proxy=$https_proxy} "$@"
}

# make_bookworm_root VARIANT ARCHS PACKAGES: a Debian 12 root in $root, made
# afresh by mmdebstrap's VARIANT for the comma-separated ARCHS (the host's
# first) with the comma-separated PACKAGES, from the archive that the
# host's apt takes; $repo is the top of the tree. No security archive: the
# multiarch C libraries of all architectures must be one version, and that
# archive may carry a newer one for some architectures before the others.
# mmdebstrap's scratch files stay beside the root.
make_bookworm_root() {
    local archive
    archive=$("$repo/tools/host-mirror.sh" archive) || return 1
    rm -rf --one-file-system "$root"
    mkdir -p "$(dirname "$root")"
    TMPDIR=$(dirname "$root") mmdebstrap --quiet --variant="$1" --architectures="$2" --include="$3" \
        bookworm "$root" "deb $archive bookworm main" "deb $archive bookworm-updates main" </dev/null
}
