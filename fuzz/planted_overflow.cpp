// A fuzz target that reads one byte past every input: check_run.sh runs it
// in the place of a real target, and run.sh must report the finding.

#include <stddef.h>
#include <stdint.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // libFuzzer hands each input over in a heap block of exactly its size.
    volatile uint8_t past_the_end = data[size];
    (void)past_the_end;
    return 0;
}
