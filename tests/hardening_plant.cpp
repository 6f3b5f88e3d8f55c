// The hardening check's planted fault: a source that takes fortification
// back before its includes, which its recorded compile flags do not show.
#undef _FORTIFY_SOURCE
#include <stdarg.h>
#include <stdio.h>

static void say(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void say(const char *format, ...)
{
    va_list ap;

    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
}

int main(int argc, char **)
{
    say("%d\n", argc);
    return 0;
}
