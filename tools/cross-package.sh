#!/usr/bin/env bash
# Debian's cross route for the package: dpkg-buildpackage -a ARCH
# -Pcross,nocheck on a clean clone of HEAD, in a Debian 12 root that
# mmdebstrap makes in the build tree with crossbuild-essential-ARCH and the
# target's C library (libc6-dev:ARCH, which dpkg-checkbuilddeps and
# dpkg-shlibdeps want) for each of the seven architectures, from the
# archive that the host's apt takes. The package is built without its
# tests (the presets' cross route runs those under qemu-user), then checked
# with tests/install/check_package.sh and, where it is installed, lintian.
# Each architecture's clone, package and build log are its own
# (build/cross-package-ARCH, and /build/ARCH in the root), so that the
# builds of several run at once in the one root.
# Needs root, mmdebstrap and unshare.
# Usage: tools/cross-package.sh --make-root     the root (a few minutes)
#        tools/cross-package.sh ARCH            (arm64 armel armhf mips64el
#                                               mipsel ppc64el s390x; Debian
#                                               12 has no libc6:riscv64)
#        tools/cross-package.sh --remove-root
set -euo pipefail
usage() {
    sed -n 's/^# Usage: //p; s/^#        //p' "$0" >&2
    exit 2
}
[ $# -eq 1 ] || usage
archs="arm64 armel armhf mips64el mipsel ppc64el s390x"
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (mmdebstrap, chroot, mounts)" >&2; exit 2; }
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
root=$repo/build/cross-package-root

# make_root: the root of every architecture's build.
make_root() {
    local arch list="debhelper,cmake" all=amd64
    for arch in $archs; do
        all="$all,$arch"
        list="$list,crossbuild-essential-$arch,libc6-dev:$arch"
    done
    make_bookworm_root buildd "$all" "$list"
}

# package ARCH: the package of ARCH built in the root and checked.
package() {
    local arch=$1 out=$repo/build/cross-package-$1 status=0 deb
    [ -x "$root/usr/bin/dpkg-buildpackage" ] ||
        { echo "$0: no root in $root: run $0 --make-root first" >&2; return 2; }
    rm -rf --one-file-system "$out" "$root/build/$arch"
    mkdir -p "$out" "$root/build/$arch"
    git clone -q "$repo" "$root/build/$arch/pathtrace"
    # shellcheck disable=SC2016 # sh's own arguments
    in_root sh -c 'cd "/build/$1/pathtrace" && dpkg-buildpackage -a "$1" -Pcross,nocheck -us -uc -b' sh "$arch" \
        >"$out/build.log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        tail -n 40 "$out/build.log" >&2
        echo "$0: $arch: dpkg-buildpackage failed (status $status; $out/build.log)" >&2
        return 1
    fi
    deb=$root/build/$arch/pathtrace_$(dpkg-parsechangelog -l "$repo/debian/changelog" -S Version)_$arch.deb
    cp "$deb" "$out/"
    rm -rf --one-file-system "$root/build/$arch"
    deb=$out/$(basename "$deb")
    "$repo/tests/install/check_package.sh" "$deb" "$repo" || return 1
    if [ "$(dpkg-deb -f "$deb" Architecture)" != "$arch" ]; then
        echo "$0: $deb: Architecture $(dpkg-deb -f "$deb" Architecture), not $arch" >&2
        return 1
    fi
    if command -v lintian >/dev/null; then
        lintian --fail-on error,warning "$deb" || return 1
    fi
    echo "$deb: built for $arch the Debian way"
}

# in_root, the clean environment of a command in the root.
# shellcheck source=tools/debian-root.sh
. "$repo/tools/debian-root.sh"
# shellcheck disable=SC2016,SC2034 # the shell of in_root's namespace, which reads it
root_setup='mount -t proc proc "$0/proc"'
case $1 in
--make-root) make_root ;;
--remove-root) rm -rf --one-file-system "$root" ;;
*)
    case " $archs " in
    *" $1 "*) package "$1" ;;
    *) echo "$0: no cross package for $1" >&2; exit 2 ;;
    esac
    ;;
esac
