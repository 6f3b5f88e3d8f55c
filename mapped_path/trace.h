// Trace output of the mapped-path programs.
//
// The lines are gathered in a buffer of the program's own and written out
// once at the end: a run is a dozen lines, and printf's set-up would cost
// more than the walk itself.
#ifndef MAPPED_PATH_TRACE_H
#define MAPPED_PATH_TRACE_H

// Appends one formatted line to the trace. Understands %s, %d and %%, with
// no flags, widths or precisions. Leaves errno as it found it.
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes out what the trace holds. Returns 0, or -1 with errno set when
// this or any earlier write of the trace failed.
int trace_flush(void);

#endif
