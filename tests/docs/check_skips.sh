#!/bin/sh
# Usage: check_skips.sh CHECK_EXAMPLES
# Runs CHECK_EXAMPLES on a document whose example uses /tmp, and on one
# whose example runs setpriv, where each thing they need is missing in
# turn (stand-ins first on the PATH: no namespace is made, nothing is
# mounted and no user is switched), and passes when each run names what is
# missing and exits 77, or 1 where CI=true.
set -eu
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
printf '    $ echo /tmp\n    /tmp\n' >doc.md
printf '    $ setpriv --euid=65534 --egid=65534 --clear-groups id -u\n    65534\n' >setpriv.md

# stand_in DIR NAME BODY: an executable NAME in DIR that runs the sh BODY.
stand_in() {
    mkdir -p "$1"
    printf '#!/bin/sh\n%s\n' "$3" >"$1/$2"
    chmod +x "$1/$2"
}
stand_in user id 'echo 1000'
stand_in refused id 'echo 0'
stand_in refused unshare 'echo "unshare: unshare failed: Operation not permitted" >&2; exit 1'
stand_in refused setpriv 'echo "setpriv: setresuid failed: Operation not permitted" >&2; exit 1'
# An unshare that makes no namespace, and a mount that fails.
stand_in unmounted id 'echo 0'
stand_in unmounted setpriv 'exit 0'
# shellcheck disable=SC2016 # the stand-in's own sh expands "$1" and "$@"
stand_in unmounted unshare '[ "$1" = -m ] && shift; exec "$@"'
stand_in unmounted mount 'echo "mount: /tmp: permission denied." >&2; exit 32'
# Only what the check needs before it looks for unshare.
mkdir bare
for tool in sh awk grep cp mkdir mktemp rm basename; do
    ln -s "$(command -v "$tool")" "bare/$tool"
done
stand_in bare id 'echo 0'

failed=0
tmp="the examples use /tmp, which they get to themselves only in a private mount namespace"
setpriv="the examples run programs as user 65534 with setpriv, which needs root and a private /tmp that user can reach"
while IFS='|' read -r case doc reason; do
    path=$scratch/$case
    [ "$case" = bare ] || path=$path:$PATH
    for ci in false true; do
        status=0
        env PATH="$path" CI=$ci sh "$check" "$doc" >out 2>&1 || status=$?
        expected=77
        [ $ci = false ] || expected=1
        if [ $status -ne $expected ] ||
            ! grep -qxF "$doc: skipped: $reason" out; then
            echo "$case, $doc, CI=$ci: want status $expected and the reason \"$reason\", got status $status and:"
            cat out
            failed=1
        fi
    done
done <<EOF
user|doc.md|$tmp: not root
refused|doc.md|$tmp: unshare -m failed: unshare: unshare failed: Operation not permitted
unmounted|doc.md|$tmp: the tmpfs could not be mounted on /tmp: mount: /tmp: permission denied.
bare|doc.md|$tmp: no unshare
user|setpriv.md|$setpriv: not root
bare|setpriv.md|$setpriv: no setpriv
refused|setpriv.md|$setpriv: setpriv failed: setpriv: setresuid failed: Operation not permitted
unmounted|setpriv.md|$setpriv: the tmpfs could not be mounted on /tmp: mount: /tmp: permission denied.
EOF
[ $failed -eq 0 ] && echo "each missing piece is named, skipped, and fails where CI=true"
exit $failed
