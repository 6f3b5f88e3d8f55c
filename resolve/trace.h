// Trace output of the resolver programs: formatted lines on standard
// output through the C library's stream.
#ifndef RESOLVE_TRACE_H
#define RESOLVE_TRACE_H

// Prints one formatted line on stdout. Leaves errno as it found it: the
// resolver tests errno after printing, and the stream's first output may
// set it (for instance while it decides how to buffer a character device).
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes out what stdout still holds. Returns 0, or non-zero (no value
// promised) when this or any earlier output of the trace failed, with errno
// from the first failure that set one (EIO when none did).
int trace_flush(void);

#endif
