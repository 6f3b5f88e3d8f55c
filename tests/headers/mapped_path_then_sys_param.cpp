// mapped_path.h first, then the system header with a MAXPATHLEN of its own.
#include "mapped_path.h"

#include <sys/param.h>

static_assert(MAXPATHLEN == 10);
