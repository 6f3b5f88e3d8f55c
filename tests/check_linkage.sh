#!/bin/sh
# Usage: check_linkage.sh PROGRAM [dynamic|sanitized|static]
# Passes when PROGRAM needs the C library alone: a dynamic program has
# libc.so.6 as its only NEEDED entry (a sanitizer build may add its
# runtimes, with the libatomic and libgcc_s that they need on armel and
# armhf), and beside it at most the dynamic loader that it names as its
# interpreter, where it imports a versioned symbol from that loader (on
# some targets the C library keeps the stack protector's canary there); a
# static one has no dynamic section and carries nothing of the C++ runtime.
set -eu
program=$1
mode=${2:-dynamic}
if [ "$mode" = static ]; then
    if readelf -d "$program" | grep -q NEEDED; then
        echo "$program is not static" >&2
        exit 1
    fi
    if nm "$program" | grep -E -q ' (_ZSt|_ZNSt|_ZTI|_ZTV|__cxa_throw|__cxa_guard|__cxa_pure_virtual|__gxx_personality)'; then
        echo "$program carries the C++ runtime" >&2
        exit 1
    fi
    echo "$program is static, C library only"
    exit 0
fi
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ "$mode" = sanitized ]; then
    needed=$(printf '%s\n' "$needed" | grep -v -E '^lib(asan|ubsan|atomic|gcc_s)\.so' || true)
fi
# The loader counts as the C library's only where the program asks for it
# as its interpreter and needs a symbol version of it.
interpreter=$(readelf -l --wide "$program" | sed -n 's|.*Requesting program interpreter: \(.*\)\]$|\1|p')
loader=${interpreter##*/}
wanted=libc.so.6
if [ -n "$loader" ] && printf '%s\n' "$needed" | grep -q -x -F "$loader" &&
    readelf -V --wide "$program" | grep -q -E "File: $(printf '%s' "$loader" | sed 's/[.]/[.]/g') "; then
    wanted=$(printf '%s\n' libc.so.6 "$loader")
fi
if [ "$(printf '%s\n' "$needed" | sort)" != "$(printf '%s\n' "$wanted" | sort)" ]; then
    echo "$program needs: $(printf '%s\n' "$needed" | paste -s -d ' ')" >&2
    exit 1
fi
echo "$program needs $(printf '%s\n' "$wanted" | paste -s -d ' ') only"
