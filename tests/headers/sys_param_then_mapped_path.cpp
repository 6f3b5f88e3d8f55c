// The system header that has a MAXPATHLEN of its own, then mapped_path.h.
#include <sys/param.h>

#include "mapped_path.h"

static_assert(MAXPATHLEN == 10);
