// The system header that has a MAXPATHLEN of its own, then resolve.h.
#include <sys/param.h>

#include "resolve.h"

static_assert(MAXPATHLEN == 46);
