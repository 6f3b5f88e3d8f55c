/*
 * Answers from the environment and the effective user whether a test may skip and why; CI=1 does
 * not count as CI.
 */
#include "skip.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace testing_support {

bool in_ci()
{
    const char *ci = getenv("CI");
    return ci != nullptr && strcmp(ci, "true") == 0;
}

std::string needs_root(const std::string &what)
{
    if (geteuid() == 0)
        return "";
    return what + " needs root; this runs as effective user " + std::to_string(geteuid());
}

}  // namespace testing_support
