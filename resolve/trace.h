// Trace output of the resolver programs.
//
// The trace goes through a small buffer of its own rather than stdio: a run
// is a handful of lines, and printf's set-up would cost more than the
// resolution itself.
#ifndef RESOLVE_TRACE_H
#define RESOLVE_TRACE_H

// Appends one formatted line to the trace. Understands %s, %d, %u, %c and
// %% (no flags, widths or precisions); %c writes the byte as it is, NUL
// included. Leaves errno as it found it, since the resolver tests errno
// after printing.
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes out what the trace holds. Returns 0, or -1 with errno set when
// this or any earlier write of the trace failed.
int trace_flush(void);

#endif
