// The hardening check's planted faults: a source that takes fortification
// back before its includes, which its recorded compile flags do not show,
// and a function with a local array that takes its canary back.
#undef _FORTIFY_SOURCE
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static void say(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void say(const char *format, ...)
{
    va_list ap;

    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
}

__attribute__((no_stack_protector, noinline)) static void copy_word(const char *word)
{
    char copy[64];

    strncpy(copy, word, sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    puts(copy);
}

int main(int argc, char **argv)
{
    say("%d\n", argc);
    copy_word(argv[0]);
    return 0;
}
