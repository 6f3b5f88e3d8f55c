// The steps that both editions share: what each one's result means, and
// where the C library leaves a buffer in a state that a real directory tree
// does not produce.

#include "temp_dir.h"
#include "resolve.h"
#include "resolver_steps.h"
#include "resolver_testing.h"
#include "in_child.h"
#include "process_state.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace testing_support;

namespace {

TEST(ResolverSteps, FailedGetcwdLeavesTheResultTerminated)
{
    TempDir w;
    const std::string here = current_directory();
    char resolved[MAXPATHLEN];
    char *returned = resolved;
    int error = 0;

    ASSERT_EQ(0, chdir(w.path().c_str()));
    capture_trace([&] {
        // The empty path: getcwd is the resolver's first look at a name.
        fill_next_getcwd();
        returned = fb_realpath("", resolved);
        error = errno;
    });
    ASSERT_EQ(0, chdir(here.c_str()));
    EXPECT_EQ(nullptr, returned);
    EXPECT_EQ(ERANGE, error);
    EXPECT_NE(memchr(resolved, '\0', sizeof resolved), nullptr) << "result not terminated";
}

// What the opening leaves: the descriptor, errno and the result buffer.
struct Opened {
    int fd;
    int error;
    std::string resolved;
    int deferrals;  // sigprocmask calls: a repeat would make two
};

Opened open_start()
{
    // errno as an earlier call may have left it.
    char resolved[MAXPATHLEN] = "as the caller left it";
    int before = call_counts().sigprocmask;
    errno = EINVAL;
    Opened o{};
    o.fd = open_start_directory_or_store_dot(resolved);
    o.error = errno;
    o.deferrals = call_counts().sigprocmask - before;
    o.resolved = resolved;
    if (o.fd >= 0)
        close(o.fd);
    return o;
}

TEST(ResolverSteps, OpenedStartDirectoryLeavesTheResultAloneAndErrnoZero)
{
    Opened o = open_start();
    EXPECT_GE(o.fd, 0);
    EXPECT_EQ(0, o.error) << strerror(o.error);
    EXPECT_EQ("as the caller left it", o.resolved);

    // Descriptor 0 is a descriptor like any other.
    const int saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
    ASSERT_GE(saved, 0) << "standard input: " << strerror(errno);
    ASSERT_EQ(0, close(STDIN_FILENO));
    o = open_start();
    EXPECT_EQ(STDIN_FILENO, dup2(saved, STDIN_FILENO)) << strerror(errno);
    close(saved);
    EXPECT_EQ(0, o.fd);
    EXPECT_EQ(0, o.error) << strerror(o.error);
    EXPECT_EQ("as the caller left it", o.resolved);
}

TEST(ResolverSteps, UnopenableStartDirectoryLeavesDot)
{
    in_child([] {
        // No descriptor may be made: the open fails with EMFILE, which is
        // no refusal and so is not repeated.
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ADD_FAILURE() << "getrlimit: " << strerror(errno);
            return 1;
        }
        limit.rlim_cur = 0;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ADD_FAILURE() << "cannot lower the descriptor limit: " << strerror(errno);
            return 1;
        }
        Opened o = open_start();
        EXPECT_EQ(-1, o.fd);
        EXPECT_EQ(EMFILE, o.error) << strerror(o.error);
        EXPECT_EQ(".", o.resolved);
        EXPECT_EQ(0, o.deferrals) << "the open was repeated";
        return 0;
    });
}

TEST(ResolverSteps, SplitAtTheLastSlash)
{
    struct Case {
        const char *text;
        int returned;
        const char *q;      // null where the split leaves q alone
        const char *p;      // null where the split leaves p alone
        const char *after;  // resolved after the split
    };
    const Case cases[] = {
        {"name", 0, nullptr, nullptr, "name"},
        {"", 0, nullptr, nullptr, ""},
        {"/", 1, "/", "", "/"},
        {"/a", 1, "/", "a", "/a"},
        {"ab/", 1, "ab", "", "ab"},
        {"a//b", 1, "a", "b", "a"},
        {"///a", 1, "/", "a", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char resolved[MAXPATHLEN];
        copy_path(c.text, resolved);
        const char *p = "untouched";
        const char *q = "untouched";
        EXPECT_EQ(c.returned, split_last_component(resolved, &p, &q));
        EXPECT_STREQ(c.q != nullptr ? c.q : "untouched", q);
        EXPECT_STREQ(c.p != nullptr ? c.p : "untouched", p);
        EXPECT_STREQ(c.after, resolved);
        if (c.p != nullptr) {
            // The last component lies in resolved, past the slash.
            EXPECT_EQ(resolved + strlen(c.text) - strlen(c.p), p);
        }
    }
}

}  // namespace
