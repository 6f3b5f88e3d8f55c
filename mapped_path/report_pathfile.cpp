// The directory report of mapped-path-pathfile.

#include "mapped_path.h"
#include "trace.h"

#include <string.h>

// The report buffer has a byte more than the copy routine is allowed.
constexpr int REPORT_SIZE = MAXPATHLEN + 1;
constexpr int CANARY = 7;

// Out of line: inlined into pwd, the copy draws a false truncation warning.
[[gnu::noinline]] char *mapping_getcwd(char *path, int size)
{
    trace("Copying at most %d chars into buffer path[] whose size = %d\n", size, REPORT_SIZE);
    // strncpy clears the rest of the bytes; the last is the terminator.
    strncpy(path, mapped_path, (size_t)size - 1);
    path[size - 1] = '\0';
    return path;
}

void pwd(void)
{
    // Set before the copy and printed after it: a copy running past path
    // would show here.
    int canary = CANARY;
    char path[REPORT_SIZE];

    mapping_getcwd(path, MAXPATHLEN);
    trace("path = %s\n", path);
    trace("Current directory = %s\n", path);
    trace("max len of path is %d, strlen(path) = %d\n", MAXPATHLEN, (int)strlen(path));
    trace("Canary should be 7.  Canary = %d\n", canary);
}
