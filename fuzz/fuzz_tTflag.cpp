// tTflag on arbitrary bytes. The first byte picks the size of the installed
// vector (1 to 256 entries); the vector is a heap block of exactly that
// size, so AddressSanitizer catches any access outside it.

#include "trace_flags.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The trace lines are of no interest here.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    uint32_t entries = (uint32_t)data[0] + 1;
    unsigned char *vector = static_cast<unsigned char *>(malloc(entries));
    char *text = static_cast<char *>(malloc(size));

    memcpy(text, data + 1, size - 1);
    text[size - 1] = '\0';
    tTsetup(vector, entries, "0-99.1");
    tTflag(text);
    free(text);
    free(vector);
    return 0;
}
