// Driver of trace-flags: every -d value but "ANSI" is parsed into the one
// trace vector; all other options are read and ignored.

#include "trace_flags.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

constexpr uint32_t TRACE_VECTOR_SIZE = 100;

static const char OPTIONS[] = "B:b:C:cd:e:F:f:Gh:IiL:M:mN:nO:o:p:q:R:r:sTtUV:vX:";

static unsigned char tTdvect[TRACE_VECTOR_SIZE];

// errno of the first failed write to stdout, kept because later calls may
// change errno before the end.
static int write_errno;

// Keeps errno as the reason when failed says that a write to stdout failed
// and no earlier failure has given one.
static void keep_write_errno(bool failed)
{
    if (failed && write_errno == 0)
        write_errno = errno;
}

// A trace that did not reach its reader is no success.
static int finish(void)
{
    keep_write_errno(fflush(stdout) != 0);
    if (ferror(stdout)) {
        fprintf(stderr, "%s: write error: %s\n", PROGRAM_NAME, strerror(write_errno != 0 ? write_errno : EIO));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    int option;

    tTsetup(tTdvect, TRACE_VECTOR_SIZE, "0-99.1");
    while ((option = getopt(argc, argv, OPTIONS)) != -1) {
        if (option != 'd' || strcmp(optarg, "ANSI") == 0)
            continue;
        tTflag(optarg);
        // Unbuffered from here on: what is pending goes out now, before any
        // diagnostic that getopt may print for a later option. It is written
        // out first, since setbuf may drop what it finds pending.
        keep_write_errno(fflush(stdout) != 0);
        setbuf(stdout, NULL);
        keep_write_errno(ferror(stdout) != 0);
    }
    return finish();
}
