// mapping_chdir (whichever edition is linked) on arbitrary requests: the
// input is split at NUL bytes into several requests, applied in turn from
// a fresh mapped path "/". After every call mapped_path must begin with
// '/', hold at most MAXPATHLEN - 1 characters and no two '/' in a row.

#include "mapped_path.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The trace is of no interest here.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    return 0;
}

static void check_mapped_path(void)
{
    const char *end = static_cast<const char *>(memchr(mapped_path, '\0', MAXPATHLEN));
    if (end == nullptr || mapped_path[0] != '/' || strstr(mapped_path, "//") != nullptr)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char *requests = static_cast<char *>(malloc(size + 1));

    memcpy(requests, data, size);
    requests[size] = '\0';
    memset(mapped_path, 0, sizeof mapped_path);
    mapped_path[0] = '/';
    if (chdir("/") != 0)
        abort();
    for (const char *request = requests; request <= requests + size; request += strlen(request) + 1) {
        // Each request in a buffer of its own size, so that reading past
        // it is caught.
        size_t length = strlen(request);
        char *copy = static_cast<char *>(malloc(length + 1));
        memcpy(copy, request, length + 1);
        mapping_chdir(copy);
        free(copy);
        check_mapped_path();
    }
    free(requests);
    return 0;
}
