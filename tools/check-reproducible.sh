#!/usr/bin/env bash
# Builds the Debian package twice from the committed HEAD and passes when
# each passes the package tests' check (tests/install/check_package.sh of
# the commit) and the two are the same bit for bit. Each build is a fresh
# clone, at one of two scratch paths of different lengths, built and
# packaged with the release preset with the tests off (cmake --build
# --preset release --target package) under one SOURCE_DATE_EPOCH (default:
# the time of the commit), the two at different times and with different
# umasks. Where they differ, diffoscope shows how, where it is installed;
# else the archive members, the entries and the files that differ are
# named. Uncommitted changes take no part.
# Usage: tools/check-reproducible.sh [SOURCE_DATE_EPOCH]
set -euo pipefail
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse HEAD)
export SOURCE_DATE_EPOCH=${1:-$(git -C "$repo" log -1 --format=%ct "$commit")}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# package DIR UMASK: clones the commit into DIR, builds and packages it.
package() {
    (
        umask "$2"
        git clone -q --no-checkout "$repo" "$1"
        git -C "$1" checkout -q --detach "$commit"
        cd "$1"
        if ! cmake --preset release -DPATHTRACE_TESTS=OFF >"$1.log" 2>&1 ||
            ! cmake --build --preset release --target package >>"$1.log" 2>&1; then
            cat "$1.log" >&2
            exit 1
        fi
    )
}

first=$scratch/a
second=$scratch/a-much-longer-path-for-the-second-clone
echo "building $commit twice (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
package "$first" 022
package "$second" 002
debs=()
for tree in "$first" "$second"; do
    found=("$tree"/build/release/*.deb)
    if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
        echo "no single package in $tree" >&2
        exit 1
    fi
    "$tree/tests/install/check_package.sh" "${found[0]}" "$tree"
    debs+=("${found[0]}")
done

if cmp "${debs[0]}" "${debs[1]}"; then
    echo "$(basename "${debs[0]}"): the same from both clones ($(sha256sum <"${debs[0]}" | cut -c1-16))"
    exit 0
fi
if command -v diffoscope >/dev/null; then
    diffoscope "${debs[0]}" "${debs[1]}" >&2 || true
    echo "the two packages differ" >&2
    exit 1
fi
# Say where they differ: the archive members, the entries, the files.
for i in 0 1; do
    mkdir "$scratch/x$i" "$scratch/root$i"
    (cd "$scratch/x$i" && ar x "${debs[$i]}")
    dpkg-deb -c "${debs[$i]}" >"$scratch/list$i"
    dpkg-deb -x "${debs[$i]}" "$scratch/root$i"
done
(cd "$scratch/x0" && for member in *; do cmp -s "$member" "../x1/$member" || echo "member $member differs"; done) >&2
diff -u "$scratch/list0" "$scratch/list1" >&2 || true
diff -r "$scratch/root0" "$scratch/root1" >&2 || true
echo "the two packages differ" >&2
exit 1
