#include "trace.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

// errno of the first failed output. trace() hides errno from its caller,
// so the reason would be lost by the time the run ends.
static int trace_error;

void trace(const char *format, ...)
{
    int saved_errno = errno;
    va_list ap;

    va_start(ap, format);
    if (vprintf(format, ap) < 0 && trace_error == 0)
        trace_error = errno;
    va_end(ap);
    errno = saved_errno;
}

int trace_flush(void)
{
    if (fflush(stdout) != 0 && trace_error == 0)
        trace_error = errno;
    if (ferror(stdout)) {
        errno = trace_error != 0 ? trace_error : EIO;
        return -1;
    }
    return 0;
}
