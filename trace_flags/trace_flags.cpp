// tTflag: a flag text is flag items split by single bytes, each item
// FIRST[-LAST][.LEVEL] with every part optional.

#include "trace_flags.h"

#include <ctype.h>
#include <stdio.h>

static unsigned char *tTvect;
static uint32_t tTsize;
static const char *DefFlags;

// The top bit is tested first: a byte of 0x80 or above never reaches the
// classification, whatever the signedness of char.
static bool is_digit(unsigned char byte)
{
    return byte < 0x80 && isdigit(byte);
}

// Reads a run of digits (possibly none) at *at, modulo 2^32, and leaves *at
// on the first byte that is not a digit.
static uint32_t accumulate(const unsigned char **at)
{
    uint32_t number = 0;

    while (is_digit(**at)) {
        number = number * 10 + (uint32_t)(**at - '0');
        (*at)++;
    }
    return number;
}

void tTsetup(unsigned char *vector, uint32_t size, const char *default_flags)
{
    tTvect = vector;
    tTsize = size;
    DefFlags = default_flags;
}

void tTflag(const char *flags)
{
    const unsigned char *at;
    uint32_t first;
    uint32_t last;
    uint32_t level;
    unsigned char separator;

    // Before tTsetup the size is 0 too: there is no entry to clamp to.
    if (tTsize == 0)
        return;
    at = (const unsigned char *)(flags[0] == '\0' ? DefFlags : flags);
    do {
        first = accumulate(&at);
        last = first;
        if (*at == '-') {
            at++;
            last = accumulate(&at);
        }
        level = 1;
        if (*at == '.') {
            at++;
            level = accumulate(&at);
        }
        if (first >= tTsize)
            first = tTsize - 1;
        if (last >= tTsize)
            last = tTsize - 1;
        // last < tTsize <= UINT32_MAX, so index never wraps.
        for (uint32_t index = first; index <= last; index++) {
            printf("index = %u\n", index);
            tTvect[index] = (unsigned char)(level & 0xff);
        }
        separator = *at++;
    } while (separator != '\0');
}
