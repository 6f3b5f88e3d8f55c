// Driver of both mapped-path programs: read one line, walk it into the
// mapped path, report. NAMED_FILE_EDITION says where the line comes from.

#include "mapped_path.h"
#include "trace.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

// The first line of the input, at most 29 characters with its newline.
constexpr int LINE_SIZE = 30;

// A trace that did not reach its reader is no success.
static int finish(void)
{
    if (trace_flush() != 0) {
        fprintf(stderr, "%s: write error: %s\n", PROGRAM_NAME, strerror(errno));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    // Cleared, so that an empty file makes the empty request.
    char orig_path[LINE_SIZE] = {};
    const char *name = "pathfile";
    FILE *input;

    if constexpr (NAMED_FILE_EDITION) {
        if (argc != 2) {
            fprintf(stderr, "usage: %s FILE\n", PROGRAM_NAME);
            return 1;
        }
        name = argv[1];
    }

    input = fopen(name, "r");
    if (input == nullptr) {
        fprintf(stderr, "%s: cannot open %s: %s\n", PROGRAM_NAME, name, strerror(errno));
        return 1;
    }
    if (fgets(orig_path, sizeof orig_path, input) == nullptr && ferror(input)) {
        int saved_errno = errno;

        fclose(input);
        fprintf(stderr, "%s: cannot read %s: %s\n", PROGRAM_NAME, name, strerror(saved_errno));
        return 1;
    }
    fclose(input);

    trace("orig_path = %s\n", orig_path);
    mapping_chdir(orig_path);
    pwd();
    return finish();
}
