#!/bin/sh
# Usage: check_build_depends.sh README CONTROL
# Passes when the packages of the "Debian packages:" line of README's Tests
# section are those of Build-Depends in the Debian control file CONTROL:
# the same names, versions, architectures and build profiles left aside,
# but for debhelper-compat, which only the package build needs, and g++
# and make, which build-essential brings to every package build.
set -eu
readme=$1
control=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk '/^## / { tests = ($0 == "## Tests") }
     tests && /^Debian packages: `/ { sub(/^Debian packages: `/, ""); sub(/`$/, ""); print; exit }' "$readme" |
    tr ' ' '\n' | grep -v -x -e g++ -e make | sort >"$scratch/readme"
if [ ! -s "$scratch/readme" ]; then
    echo "$readme: no \"Debian packages:\" line in the Tests section" >&2
    exit 1
fi
# The field and its continuation lines, one relation per comma.
sed -n '/^Build-Depends:/{s/^Build-Depends://;p;:more
n;/^[ \t]/{p;b more};q}' "$control" | tr ',' '\n' |
    sed 's/[[(<].*//;s/[ \t]//g' | grep -v -x -e '' -e debhelper-compat | sort >"$scratch/control"
if ! diff -u --label expected --label actual "$scratch/control" "$scratch/readme" >&2; then
    echo "$readme's Tests line (actual) names other packages than $control's Build-Depends (expected)" >&2
    exit 1
fi
echo "$readme and $control name the same $(wc -l <"$scratch/control") packages"
