// The directory report of mapped-path-named.

#include "mapped_path.h"
#include "trace.h"

#include <string.h>

constexpr int REPORT_SIZE = MAXPATHLEN + 1;
constexpr int CANARY = 7;

char *mapping_getwd(char *path)
{
    trace("Copying %d chars into buffer path[] whose size = %d\n", (int)strlen(mapped_path) + 1,
          REPORT_SIZE);
    // mapped_path is terminated within its MAXPATHLEN bytes.
    memcpy(path, mapped_path, sizeof mapped_path);
    return path;
}

void pwd(void)
{
    // Set before the copy and printed after it: a copy running past path
    // would show here.
    int canary = CANARY;
    char path[REPORT_SIZE];

    mapping_getwd(path);
    trace("Current directory = %s\n", path);
    trace("max strlen(path) is %d, strlen(path) = %d\n", MAXPATHLEN - 1, (int)strlen(path));
    trace("Canary should be 7.  Canary = %d\n", canary);
}
