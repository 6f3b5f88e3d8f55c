#include "plants.h"

#include <fcntl.h>
#include <stdlib.h>

// Volatile, so that the optimiser keeps each store and the branch.
static void *volatile sink;
static volatile int branches_taken;

void plant_leak(void)
{
    sink = malloc(64);
    sink = NULL;
}

void plant_uninitialised_branch(void)
{
    char *byte = malloc(1);
    if (byte == NULL)
        return;
    if (*(volatile char *)byte == 'x')
        branches_taken++;
    free(byte);
}

void plant_open_descriptor(void)
{
    open("/dev/null", O_RDONLY);
}
