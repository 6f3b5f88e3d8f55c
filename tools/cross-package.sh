#!/usr/bin/env bash
# Debian's cross route for the package: dpkg-buildpackage -a ARCH
# -Pcross,nocheck on a clean clone of HEAD, in a Debian 12 root that
# mmdebstrap makes in the build tree with crossbuild-essential-ARCH and the
# target's C library (libc6-dev:ARCH, which dpkg-checkbuilddeps and
# dpkg-shlibdeps want), from the archive that the host's apt takes. The
# package is built without its tests (the presets' cross route runs those
# under qemu-user), then checked with tests/install/check_package.sh and,
# where it is installed, lintian. The package and its build log stay in
# build/cross-package-ARCH; the root is made afresh and removed each run.
# Needs root, mmdebstrap and unshare.
# Usage: tools/cross-package.sh ARCH     (arm64 armel armhf mips64el mipsel
#                                        ppc64el s390x; Debian 12 has no
#                                        libc6:riscv64)
set -euo pipefail
[ $# -eq 1 ] || { sed -n 's/^# Usage: //p; s/^#        //p' "$0" >&2; exit 2; }
arch=$1
case $arch in
arm64 | armel | armhf | mips64el | mipsel | ppc64el | s390x) ;;
*) echo "$0: no cross package for $arch" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (mmdebstrap, chroot, mounts)" >&2; exit 2; }
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
out=$repo/build/cross-package-$arch
rm -rf --one-file-system "$out"
mkdir -p "$out"
root=$out/root
trap 'rm -rf --one-file-system "$root"' EXIT
archive=$("$repo/tools/host-mirror.sh" archive)
TMPDIR=$out mmdebstrap --quiet --variant=buildd --architectures="amd64,$arch" \
    --include="debhelper,cmake,crossbuild-essential-$arch,libc6-dev:$arch" \
    bookworm "$root" "deb $archive bookworm main" </dev/null
git clone -q "$repo" "$root/build/pathtrace"
# in_root, the clean environment of a command in the root.
# shellcheck source=tools/debian-root.sh
. "$repo/tools/debian-root.sh"
# shellcheck disable=SC2016,SC2034 # the shell of in_root's namespace, which reads it
root_setup='mount -t proc proc "$0/proc"'
status=0
# shellcheck disable=SC2016 # sh's own arguments
in_root sh -c 'cd /build/pathtrace && dpkg-buildpackage -a "$1" -Pcross,nocheck -us -uc -b' sh "$arch" \
    >"$out/build.log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
    tail -n 40 "$out/build.log" >&2
    echo "$0: $arch: dpkg-buildpackage failed (status $status; $out/build.log)" >&2
    exit 1
fi
deb=$root/build/pathtrace_$(dpkg-parsechangelog -l "$repo/debian/changelog" -S Version)_$arch.deb
cp "$deb" "$out/"
deb=$out/$(basename "$deb")
"$repo/tests/install/check_package.sh" "$deb" "$repo"
if [ "$(dpkg-deb -f "$deb" Architecture)" != "$arch" ]; then
    echo "$0: $deb: Architecture $(dpkg-deb -f "$deb" Architecture), not $arch" >&2
    exit 1
fi
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb"
fi
echo "$deb: built for $arch the Debian way"
