// The steps that both editions share, where the C library leaves a buffer
// in a state that a real directory tree does not produce.

#include "temp_dir.h"
#include "resolve.h"
#include "resolver_steps.h"
#include "resolver_testing.h"
#include "process_state.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace testing_support;

static bool fill_getcwd;

extern "C" char *__real_getcwd(char *buffer, size_t size);

// Switched on, the next getcwd fills its whole buffer, terminator and all,
// and fails with ERANGE, as a platform may when the name does not fit.
extern "C" char *__wrap_getcwd(char *buffer, size_t size)
{
    if (!fill_getcwd)
        return __real_getcwd(buffer, size);
    fill_getcwd = false;
    memset(buffer, 'y', size);
    errno = ERANGE;
    return nullptr;
}

namespace {

TEST(ResolverSteps, FailedGetcwdLeavesTheResultTerminated)
{
    TempDir w;
    const std::string here = current_directory();
    char resolved[MAXPATHLEN];
    char *returned = resolved;
    int error = 0;

    ASSERT_EQ(chdir(w.path().c_str()), 0);
    capture_trace([&] {
        // The empty path: getcwd is the resolver's first look at a name.
        fill_getcwd = true;
        returned = fb_realpath("", resolved);
        error = errno;
    });
    fill_getcwd = false;
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(returned, nullptr);
    EXPECT_EQ(error, ERANGE);
    EXPECT_NE(memchr(resolved, '\0', sizeof resolved), nullptr) << "result not terminated";
}

TEST(ResolverSteps, OpenedStartDirectoryLeavesTheResultAlone)
{
    char resolved[MAXPATHLEN] = "as the caller left it";
    int fd = open_start_directory(resolved);

    ASSERT_GE(fd, 0) << strerror(errno);
    close(fd);
    EXPECT_STREQ(resolved, "as the caller left it");
}

}  // namespace
