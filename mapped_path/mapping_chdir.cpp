// The mapped path and its component walk. One source for both editions:
// the build defines NAMED_FILE_EDITION as true or false, and the editions
// differ only in the lines traced before the walk.

#include "mapped_path.h"
#include "trace.h"

#include <string.h>
#include <unistd.h>

char mapped_path[MAXPATHLEN] = "/";
// mapped_path as the current call found it, put back when chdir fails.
static char old_mapped_path[MAXPATHLEN];
// The request, cut into components in place by the walk.
static char pathspace[MAXPATHLEN];

void do_elem(const char *dir)
{
    int length;

    if (strcmp(dir, ".") == 0)
        return;

    if (strcmp(dir, "..") == 0) {
        char *last = strrchr(mapped_path, '/');

        if (last == mapped_path)
            mapped_path[1] = '\0';
        else if (last != nullptr)
            *last = '\0';
        return;
    }

    length = (int)strlen(mapped_path);
    if (strcmp(mapped_path, "/") != 0 && length <= MAXPATHLEN - 2)
        mapped_path[length++] = '/';
    // What does not fit is dropped: at 9 characters the '/' just added may
    // be all that is left of the component.
    for (; *dir != '\0' && length < MAXPATHLEN - 1; dir++)
        mapped_path[length++] = *dir;
    mapped_path[length] = '\0';
}

int mapping_chdir(const char *orig_path)
{
    char *cursor;
    int result;

    if constexpr (NAMED_FILE_EDITION)
        trace("Entering mapping_chdir with orig_path = %s\n", orig_path);

    memcpy(old_mapped_path, mapped_path, sizeof old_mapped_path);

    if constexpr (!NAMED_FILE_EDITION) {
        trace("strlen(path) = %d \t path=%s\n", (int)strlen(pathspace), pathspace);
        trace("strlen(orig_path) = %d \t orig_path=%s\n", (int)strlen(orig_path), orig_path);
    }

    // A longer request keeps its first MAXPATHLEN - 1 characters.
    strncpy(pathspace, orig_path, sizeof pathspace - 1);
    pathspace[sizeof pathspace - 1] = '\0';

    if constexpr (NAMED_FILE_EDITION)
        trace("Copying orig_path to path....max strlen(path) = %d. strlen(path) = %d\n",
              MAXPATHLEN - 1, (int)strlen(pathspace));

    cursor = pathspace;
    if (*cursor == '/') {
        mapped_path[0] = '/';
        mapped_path[1] = '\0';
        cursor++;
    }

    if constexpr (NAMED_FILE_EDITION)
        trace("so far mapped_path = %s\n", mapped_path);

    // Every component but the last ends at a '/'; doubled slashes leave
    // empty ones, which are skipped.
    for (char *slash = cursor; *slash != '\0'; slash++) {
        if (*slash != '/')
            continue;
        *slash = '\0';
        if (*cursor != '\0')
            do_elem(cursor);
        cursor = slash + 1;
    }

    if (*cursor != '\0') {
        trace("path = %s.. calling do_elem\n", cursor);
        do_elem(cursor);
    }

    trace("mapped_path = %s\n", mapped_path);

    result = chdir(mapped_path);
    if (result < 0) {
        trace("couldn't chdir to %s !\n", mapped_path);
        memcpy(mapped_path, old_mapped_path, sizeof mapped_path);
        trace("mapped_path changed to %s\n", mapped_path);
    }
    return result;
}
