#!/bin/sh
# Usage: check_lintian.sh DEB
# Passes when lintian finds no error, warning or information tag in the
# Debian package DEB (the overrides, each with its reason, are in
# packaging/lintian-overrides). Exits 77 (skipped) where lintian is not
# installed, or fails where CI=true: CI installs it.
set -eu
deb=$1
if ! command -v lintian >/dev/null; then
    echo "skipped: lintian is not installed"
    [ "${CI:-}" != true ] || { echo "CI=true, so a skip is a failure"; exit 1; }
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
lintian --fail-on error,warning,info --display-info "$deb" >"$scratch/findings" 2>&1 || status=1
# Its note that it runs as root is no finding about the package.
grep -v 'running with root privileges' "$scratch/findings" >&2 || true
if grep -q '^[EWI]: ' "$scratch/findings"; then
    status=1
fi
[ $status -eq 0 ] && echo "lintian finds no error, warning or information in $(basename "$deb")"
exit $status
