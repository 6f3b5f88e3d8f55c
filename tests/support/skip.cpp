#include "skip.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace testing_support {

bool in_ci()
{
    const char *ci = getenv("CI");
    return ci != nullptr && strcmp(ci, "true") == 0;
}

namespace {

// True where user 0 of this process is the system's: its user namespace
// maps every user ID onto itself.
bool in_initial_user_namespace()
{
    FILE *map = fopen("/proc/self/uid_map", "r");
    if (map == nullptr)
        return true;  // no user namespaces in this kernel
    unsigned long inside = 0, outside = 0, count = 0;
    const int fields = fscanf(map, "%lu %lu %lu", &inside, &outside, &count);
    const bool more = fields == 3 && fscanf(map, "%*s") != EOF;
    fclose(map);
    return fields == 3 && !more && inside == 0 && outside == 0 && count == 4294967295ul;
}

}  // namespace

std::string needs_root(const std::string &what)
{
    // Builds that run without real root (a package build in a user
    // namespace) leave out the label root-only, which the tests of the
    // suites so named carry; any other test would fail or skip there.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr && !std::string_view(test->test_suite_name()).ends_with(ROOT_ONLY_SUFFIX))
        ADD_FAILURE() << test->test_suite_name() << "." << test->name() << " needs root for " << what
                      << ", but its suite's name does not end in " << ROOT_ONLY_SUFFIX
                      << ", so it lacks the CTest label root-only";
    if (geteuid() != 0)
        return what + " needs root; this runs as effective user " + std::to_string(geteuid());
    if (!in_initial_user_namespace())
        return what + " needs real root; this runs as user 0 of a user namespace";
    return "";
}

}  // namespace testing_support
