// The trace-flag vector and the parser of flag texts such as "0-99.1".
#ifndef TRACE_FLAGS_TRACE_FLAGS_H
#define TRACE_FLAGS_TRACE_FLAGS_H

#include <stdint.h>

// Installs the vector of size entries that tTflag fills, and the text that
// an empty flag text stands for. Nothing is cleared, parsed or copied:
// vector and default text must outlive every later tTflag.
void tTsetup(unsigned char *vector, uint32_t size, const char *default_flags);

// Parses flags (NUL-terminated, never null) into the installed vector and
// prints "index = N" on stdout for every entry it sets. Does nothing before
// tTsetup or while a size of 0 is installed.
void tTflag(const char *flags);

#endif
