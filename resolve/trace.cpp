#include "trace.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

constexpr int TRACE_BUFFER_SIZE = 4096;
// Room for a 32-bit number in decimal with its sign.
constexpr int NUMBER_SIZE = 12;

static char trace_buffer[TRACE_BUFFER_SIZE];
static size_t trace_used;
// errno of the first failed write; later output is dropped.
static int trace_error;

static void write_out(const char *bytes, size_t count)
{
    while (count > 0 && trace_error == 0) {
        ssize_t done = write(STDOUT_FILENO, bytes, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            trace_error = done < 0 ? errno : EIO;
            break;
        }
        bytes += done;
        count -= (size_t)done;
    }
}

static void put_bytes(const char *bytes, size_t count)
{
    if (count > TRACE_BUFFER_SIZE - trace_used) {
        write_out(trace_buffer, trace_used);
        trace_used = 0;
        if (count > TRACE_BUFFER_SIZE) {
            write_out(bytes, count);
            return;
        }
    }
    memcpy(trace_buffer + trace_used, bytes, count);
    trace_used += count;
}

static void put_number(unsigned long value, bool negative)
{
    char digits[NUMBER_SIZE];
    int start = NUMBER_SIZE;

    do {
        digits[--start] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative)
        digits[--start] = '-';
    put_bytes(digits + start, (size_t)(NUMBER_SIZE - start));
}

void trace(const char *format, ...)
{
    int saved_errno = errno;
    va_list ap;

    va_start(ap, format);
    for (const char *f = format;;) {
        const char *percent = strchrnul(f, '%');
        put_bytes(f, (size_t)(percent - f));
        if (*percent == '\0' || percent[1] == '\0') {
            put_bytes(percent, strlen(percent));
            break;
        }
        switch (percent[1]) {
        case 's': {
            const char *s = va_arg(ap, const char *);
            put_bytes(s, strlen(s));
            break;
        }
        case 'd': {
            int value = va_arg(ap, int);
            if (value < 0)
                put_number(-(unsigned long)value, true);
            else
                put_number((unsigned long)value, false);
            break;
        }
        case 'u':
            put_number(va_arg(ap, unsigned), false);
            break;
        case 'c': {
            char c = (char)va_arg(ap, int);
            put_bytes(&c, 1);
            break;
        }
        default:
            put_bytes(percent + 1, 1);
            break;
        }
        f = percent + 2;
    }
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
