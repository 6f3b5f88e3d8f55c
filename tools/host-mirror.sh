#!/usr/bin/env bash
# Usage: tools/host-mirror.sh archive|security
#        The address of the Debian archive (archive) or of its security
#        archive (security) that this host's apt takes, one line, with no
#        trailing slash.
# apt reads its own sources, one-line lists and deb822 .sources alike, and
# lists every index they name; the archive is the first whose suite is not
# a security suite, the security archive the first whose suite is. A root
# made for another release puts its own suite after the address.
set -euo pipefail
case ${1:-} in
archive) want=archive ;;
security) want=security ;;
*) sed -n 's/^# Usage: //p; s/^#        //p' "$0" >&2; exit 2 ;;
esac
# shellcheck disable=SC2016 # apt's own format fields
targets=$(apt-get indextargets --no-release-info --format '$(TARGET_OF) $(REPO_URI) $(RELEASE)') || {
    echo "$0: apt-get indextargets failed" >&2
    exit 1
}
uri=$(awk -v want="$want" '$1 == "deb" {
    security = $3 ~ /-security$/
    if ((want == "security") == security) { sub(/\/$/, "", $2); print $2; exit }
}' <<<"$targets")
[ -n "$uri" ] || { echo "$0: the host's apt sources name no $want archive" >&2; exit 1; }
echo "$uri"
