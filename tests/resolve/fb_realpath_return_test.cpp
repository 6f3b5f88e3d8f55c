// The return to the start directory when fchdir fails or is refused: what
// errno the caller gets, and how often the return is tried.

#include "process_state.h"
#include "resolver_steps.h"
#include "resolve.h"
#include "temp_dir.h"
#include "resolver_testing.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace testing_support;

namespace {

TEST(FbRealpathReturn, ErrnoAfterAFailedOrRefusedReturn)
{
    TempDir w;
    w.mkdir("d");
    const std::string too_long = "d/" + std::string(31, 'n');
    struct Case {
        const char *name;
        std::string path;
        int failures;       // of the next fchdir calls
        int failure_error;
        bool resolves;
        int error;
        std::string cwd_after;  // relative to the fixture
        int fchdir_calls;
    };
    const Case cases[] = {
        // The repeat starts from a cleared errno, so success reads 0.
        {"success path, refused once", "d", 1, EACCES, true, 0, ".", 2},
        {"success path, refused again", "d", 2, EACCES, false, EACCES, "d", 2},
        // The failure's own error survives the return, however it went.
        {"failure path, refused once", "none/x", 1, EACCES, false, ENOENT, ".", 2},
        {"failure path, return fails", too_long, 1, EIO, false, ENAMETOOLONG, "d", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int calls_before = call_counts().fchdir;
        fail_next_fchdirs(c.failures, c.failure_error);
        Outcome o = resolve_from(w.path(), c.path);
        fail_next_fchdirs(0, 0);
        EXPECT_EQ(c.resolves, o.returned != nullptr);
        EXPECT_EQ(c.error, o.error) << strerror(o.error);
        EXPECT_EQ(c.cwd_after == "." ? w.path() : w / c.cwd_after, o.cwd_after);
        EXPECT_EQ(c.fchdir_calls, call_counts().fchdir - calls_before);
    }
}

// Both ways back, called with errno as the resolution left it, as effective
// user 65534 (pretended) with SIGUSR1 blocked: a repeat is made as user 0,
// and every way ends as that user with that mask.
TEST(FbRealpathReturn, EveryWayBackEndsAsTheCaller)
{
    TempDir w;
    w.mkdir("d");
    const std::string here = current_directory();
    constexpr uid_t CALLER = 65534;
    struct Case {
        const char *name;
        bool failure_path;
        int errno_on_entry;
        int refusals;  // of the next fchdir calls, with EACCES
        int fchdir_calls;
        int error;  // errno afterwards
    };
    const Case cases[] = {
        // errno is cleared before the return: a refusal left from before is
        // not the return's own.
        {"success path, EACCES left from before", false, EACCES, 0, 1, 0},
        {"success path, refused once", false, 0, 1, 2, 0},
        // errno still holds the failure: EACCES repeats even a return that
        // succeeded.
        {"failure path, an EACCES failure", true, EACCES, 0, 2, EACCES},
        {"failure path, another failure", true, ENOENT, 0, 1, ENOENT},
        {"failure path, refused once", true, ENOENT, 1, 2, ENOENT},
    };
    sigset_t original, caller_mask, after;
    sigemptyset(&caller_mask);
    sigaddset(&caller_mask, SIGUSR1);
    ASSERT_EQ(0, sigprocmask(SIG_SETMASK, &caller_mask, &original));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char resolved[MAXPATHLEN] = "the result";
        int fd = open((w / "d").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << strerror(errno);
        ASSERT_EQ(0, chdir(w.path().c_str()));
        const CallCounts before = call_counts();
        fail_next_fchdirs(c.refusals, EACCES);
        pretend_effective_user(CALLER);
        errno = c.errno_on_entry;
        char *returned = c.failure_path ? back_to_start_with_failure(fd, nullptr)
                                        : back_to_start_with_result(fd, resolved);
        const int error = errno;
        const uid_t euid = geteuid();
        stop_pretending();
        fail_next_fchdirs(0, 0);
        sigprocmask(SIG_SETMASK, nullptr, &after);
        EXPECT_EQ(c.failure_path ? nullptr : resolved, returned);
        EXPECT_EQ(c.error, error) << strerror(error);
        EXPECT_EQ(c.fchdir_calls, call_counts().fchdir - before.fchdir);
        EXPECT_EQ(c.fchdir_calls - 1, call_counts().fchdir_as_user_zero - before.fchdir_as_user_zero);
        EXPECT_EQ(CALLER, euid) << "the effective user afterwards";
        for (int signo = 1; signo <= 64; signo++)
            EXPECT_EQ(sigismember(&caller_mask, signo), sigismember(&after, signo)) << "signal " << signo;
        EXPECT_EQ(w / "d", current_directory());
        // Asked of /proc, not of the descriptor: valgrind 3.24 and later
        // report any call on a descriptor that the process closed.
        struct stat entry;
        EXPECT_NE(0, lstat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &entry))
            << "the start directory left open";
    }
    sigprocmask(SIG_SETMASK, &original, nullptr);
    EXPECT_EQ(0, chdir(here.c_str()));
}

}  // namespace
