// Driver of both resolver programs: trace one path and resolve it once.

#include "resolve.h"
#include "trace.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// The argument's copy is larger than MAXPATHLEN on purpose: the resolver,
// not the driver, decides how much of a long path counts.
constexpr int PATH_SIZE = 112;

// A trace that did not reach its reader is no success.
static int finish(int status)
{
    if (trace_flush() != 0) {
        dprintf(STDERR_FILENO, "%s: write error: %s\n", PROGRAM_NAME, strerror(errno));
        return 1;
    }
    return status;
}

int main(int argc, char **argv)
{
    char path[PATH_SIZE];
    char resolved[MAXPATHLEN];

    trace("MAXPATHLEN=%d\n", MAXPATHLEN);
    if (argc != 2) {
        finish(1);
        dprintf(STDERR_FILENO, "usage: %s PATH\n", PROGRAM_NAME);
        return 1;
    }
    strncpy(path, argv[1], sizeof path - 1);
    path[sizeof path - 1] = '\0';
    trace("Input path = %s, strlen(path) = %d\n", path, (int)strlen(path));
    trace("MAXPATHLEN = %d\n", MAXPATHLEN);
    fb_realpath(path, resolved);
    return finish(0);
}
