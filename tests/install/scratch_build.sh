# shellcheck shell=sh
# Sourced by the checks that configure and build the sources in a scratch
# directory of their own. The names these functions set begin with _, so
# that they clobber none of the caller's.

# logged LOG MESSAGE COMMAND...: runs COMMAND with its output in LOG; where
# it fails, shows LOG and MESSAGE on standard error and exits 1.
logged() {
    _log=$1
    _message=$2
    shift 2
    "$@" >"$_log" 2>&1 || {
        cat "$_log" >&2
        echo "$_message" >&2
        exit 1
    }
}

# programs_made BUILD_DIR: fails, naming each, where one of the five
# programs is not in BUILD_DIR.
programs_made() {
    _missing=0
    for _program in resolve/realpath-plain resolve/realpath-follow mapped_path/mapped-path-pathfile \
        mapped_path/mapped-path-named trace_flags/trace-flags; do
        [ -x "$1/$_program" ] || { echo "the build made no $_program" >&2; _missing=1; }
    done
    return "$_missing"
}

# configure_plain LOG MESSAGE CMAKE ARGUMENT...: logged, a configure as a
# user makes one, with no preset. CFLAGS, CXXFLAGS and LDFLAGS from the
# environment may carry -Werror=...: it goes without them.
configure_plain() {
    _log=$1
    _message=$2
    shift 2
    logged "$_log" "$_message" env -u CFLAGS -u CXXFLAGS -u LDFLAGS "$@"
}
