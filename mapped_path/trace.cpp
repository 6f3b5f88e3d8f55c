#include "trace.h"

#include <errno.h>
#include <stdarg.h>
#include <unistd.h>

constexpr int TRACE_BUFFER_SIZE = 4096;
// Room for an int in decimal with its sign.
constexpr int NUMBER_SIZE = 12;

static char trace_buffer[TRACE_BUFFER_SIZE];
static int trace_used;
// errno of the first failed write; later output is dropped.
static int trace_error;

static void write_out(void)
{
    const char *bytes = trace_buffer;
    int count = trace_used;

    trace_used = 0;
    while (count > 0 && trace_error == 0) {
        ssize_t done = write(STDOUT_FILENO, bytes, (size_t)count);

        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            trace_error = done < 0 ? errno : EIO;
            break;
        }
        bytes += done;
        count -= (int)done;
    }
}

// Empties a full buffer. Only a failed write touches errno, and the walk's
// caller may test errno after tracing.
static void make_room(void)
{
    int saved_errno = errno;

    write_out();
    errno = saved_errno;
}

// Copies text up to its end or up to stop; returns where the copy ended.
// Byte by byte on purpose: a dozen short lines do not repay the look-up of
// the C library's string routines.
static const char *put_until(const char *text, char stop)
{
    // A local count: stores through char would make trace_used reload.
    int used = trace_used;
    char c;

    while ((c = *text) != '\0' && c != stop) {
        if (used == TRACE_BUFFER_SIZE) {
            trace_used = used;
            make_room();
            used = 0;
        }
        trace_buffer[used++] = c;
        text++;
    }
    trace_used = used;
    return text;
}

static void put_char(char c)
{
    if (trace_used == TRACE_BUFFER_SIZE)
        make_room();
    trace_buffer[trace_used++] = c;
}

static void put_int(int value)
{
    // Unsigned, so that the most negative int has a magnitude too.
    unsigned magnitude = value < 0 ? -(unsigned)value : (unsigned)value;
    char digits[NUMBER_SIZE];
    int start = NUMBER_SIZE;

    do {
        digits[--start] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[--start] = '-';
    while (start < NUMBER_SIZE)
        put_char(digits[start++]);
}

void trace(const char *format, ...)
{
    const char *f = format;
    va_list ap;

    va_start(ap, format);
    for (;;) {
        f = put_until(f, '%');
        if (*f == '\0' || *++f == '\0')
            break;
        if (*f == 's')
            put_until(va_arg(ap, const char *), '\0');
        else if (*f == 'd')
            put_int(va_arg(ap, int));
        else
            put_char(*f);
        f++;
    }
    va_end(ap);
}

int trace_flush(void)
{
    write_out();
    if (trace_error != 0) {
        errno = trace_error;
        return -1;
    }
    return 0;
}
