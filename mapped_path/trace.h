// Trace output of the mapped-path programs: formatted lines on standard
// output through the C library's stream.
#ifndef MAPPED_PATH_TRACE_H
#define MAPPED_PATH_TRACE_H

// Prints one formatted line on stdout. Leaves errno as it found it, so that
// a caller may test errno after tracing.
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes out what stdout still holds. Returns 0, or non-zero (no value
// promised) when this or any earlier output of the trace failed, with errno
// from the first failure that set one (EIO when none did).
int trace_flush(void);

#endif
