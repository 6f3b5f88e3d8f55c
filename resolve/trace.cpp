#include "trace.h"

#include <errno.h>
#include <stdarg.h>
#include <unistd.h>

constexpr int TRACE_BUFFER_SIZE = 4096;
// Room for a 32-bit number in decimal with its sign.
constexpr int NUMBER_SIZE = 12;

static char trace_buffer[TRACE_BUFFER_SIZE];
static int trace_used;
// errno of the first failed write; later output is dropped.
static int trace_error;

static void write_out(const char *bytes, int count)
{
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

static void put_bytes(const char *bytes, int count)
{
    if (count > TRACE_BUFFER_SIZE - trace_used) {
        write_out(trace_buffer, trace_used);
        trace_used = 0;
        if (count > TRACE_BUFFER_SIZE) {
            write_out(bytes, count);
            return;
        }
    }
    for (int i = 0; i < count; i++)
        trace_buffer[trace_used + i] = bytes[i];
    trace_used += count;
}

static void put_string(const char *s)
{
    int n = 0;

    while (s[n] != '\0')
        n++;
    put_bytes(s, n);
}

static void put_unsigned(unsigned long value, bool negative)
{
    char digits[NUMBER_SIZE];
    int start = NUMBER_SIZE;

    do {
        digits[--start] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative)
        digits[--start] = '-';
    put_bytes(digits + start, NUMBER_SIZE - start);
}

void trace(const char *format, ...)
{
    int saved_errno = errno;
    const char *literal = format;
    const char *f;
    va_list ap;

    va_start(ap, format);
    for (f = format; *f != '\0'; f++) {
        if (*f != '%' || f[1] == '\0')
            continue;
        put_bytes(literal, (int)(f - literal));
        f++;
        switch (*f) {
        case 's':
            put_string(va_arg(ap, const char *));
            break;
        case 'd': {
            int value = va_arg(ap, int);
            if (value < 0)
                put_unsigned(-(unsigned long)value, true);
            else
                put_unsigned((unsigned long)value, false);
            break;
        }
        case 'u':
            put_unsigned(va_arg(ap, unsigned), false);
            break;
        case 'c': {
            char c = (char)va_arg(ap, int);
            put_bytes(&c, 1);
            break;
        }
        default:
            put_bytes(f, 1);
            break;
        }
        literal = f + 1;
    }
    put_bytes(literal, (int)(f - literal));
    va_end(ap);
    errno = saved_errno;
}

int trace_flush(void)
{
    write_out(trace_buffer, trace_used);
    trace_used = 0;
    if (trace_error != 0) {
        errno = trace_error;
        return -1;
    }
    return 0;
}
