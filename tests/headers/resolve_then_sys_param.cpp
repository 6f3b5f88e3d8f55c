// resolve.h first, then the system header with a MAXPATHLEN of its own.
#include "resolve.h"

#include <sys/param.h>

static_assert(MAXPATHLEN == 46);
