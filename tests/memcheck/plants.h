// The faults that memcheck exists to catch, planted on purpose for the
// self-tests of its routes. Neither changes what a run prints or returns.
#ifndef TESTS_MEMCHECK_PLANTS_H
#define TESTS_MEMCHECK_PLANTS_H

#ifdef __cplusplus
extern "C" {
#endif

// Allocates a block and drops the only pointer to it: definitely lost.
void plant_leak(void);

// Branches on a byte that was never written.
void plant_uninitialised_branch(void);

// Opens /dev/null and never closes it: a descriptor left open at exit.
void plant_open_descriptor(void);

#ifdef __cplusplus
}
#endif

#endif
