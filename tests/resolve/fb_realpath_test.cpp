// fb_realpath results, errno and the process state it leaves behind. Both
// editions give the same results for paths without links; the trace is
// compared by the end-to-end tests.

#include "resolver_testing.h"
#include "in_child.h"
#include "replace_all.h"
#include "temp_dir.h"
#include "skip.h"
#include "resolve.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

using namespace testing_support;

namespace {

class FbRealpath : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.mkdir("d");
        w.mkdir("d/sub");
        w.file("f");
        w.mkdir(std::string(32, 'x'));
    }
    TempDir w;
};

TEST_F(FbRealpath, ResultsErrorsAndStartDirectory)
{
    struct Case {
        std::string path;
        std::string start;    // relative to W
        bool resolves;
        std::string resolved;  // {W} for the fixture
        int error;
    };
    const Case cases[] = {
        {"/", ".", true, "/", 0},
        {"", ".", true, "{W}", 0},
        {"d", ".", true, "{W}/d", 0},
        {"d//", ".", true, "{W}/d", 0},
        {"d/sub/..", ".", true, "{W}/d", 0},
        {"f", ".", true, "{W}/f", 0},
        {"none", ".", true, "{W}/none", 0},
        {"d/none", ".", true, "{W}/d/none", 0},
        {"///tmp", ".", true, "/tmp", 0},
        {std::string(30, 'n'), ".", true, "{W}/" + std::string(30, 'n'), 0},
        {"d" + std::string(59, '/'), ".", true, "{W}/d", 0},
        {"none/x", ".", false, "none", ENOENT},
        {"f/x", ".", false, "f", ENOTDIR},
        {"/no-such-entry.rp/x", ".", false, "/no-such-entry.rp", ENOENT},
        {std::string(31, 'n'), ".", false, "{W}", ENAMETOOLONG},
        {"", std::string(32, 'x'), false, "", ERANGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("path " + c.path + " from " + c.start);
        std::string start = c.start == "." ? w.path() : w / c.start;
        Outcome o = resolve_from(start, c.path);
        EXPECT_EQ(o.returned != nullptr, c.resolves);
        EXPECT_EQ(o.error, c.error) << strerror(o.error);
        EXPECT_EQ(o.resolved, replace_all(c.resolved, "{W}", w.path()));
        EXPECT_EQ(o.cwd_after, start);
    }
}

TEST_F(FbRealpath, FailedReturnToTheStartIsAFailure)
{
    // The result is complete, but the caller is left elsewhere: no success.
    fail_next_fchdirs(INT_MAX, EIO);  // every one
    Outcome o = resolve_from(w.path(), "d");
    fail_next_fchdirs(0, 0);
    EXPECT_EQ(o.returned, nullptr);
    EXPECT_EQ(o.error, EIO);
    EXPECT_EQ(o.resolved, w / "d");
    EXPECT_EQ(o.cwd_after, w / "d");
}

TEST_F(FbRealpath, StandardInputClosed)
{
    // The resolver's own descriptor then gets 0; resolve_from must still see
    // whether it was closed again.
    const int saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
    ASSERT_GE(saved, 0) << "standard input: " << strerror(errno);
    ASSERT_EQ(close(STDIN_FILENO), 0);
    for (const char *path : {"d", "", "none/x"}) {
        SCOPED_TRACE(path);
        resolve_from(w.path(), path);
    }
    EXPECT_EQ(dup2(saved, STDIN_FILENO), STDIN_FILENO) << strerror(errno);
    close(saved);
}

TEST_F(FbRealpath, UnrefusedCallsAreNeverRepeated)
{
    int before = call_counts().sigprocmask;
    for (const char *path : {"/", "d", "none", "none/x", "f/x"})
        resolve_from(w.path(), path);
    EXPECT_EQ(call_counts().sigprocmask, before) << "no deferral without a refusal";
}

// The privileged retry inside a child process that runs as user 65534.
class FbRealpathIdentityAsRoot : public FbRealpath {
protected:
    void SetUp() override
    {
        if (const std::string why = needs_root("becoming user 65534 in a child"); !why.empty())
            SKIP_TEST(why);
        FbRealpath::SetUp();
        w.mkdir("secret", 0700);
        w.file("secret/f");
        w.mkdir("noread", 0311);
        w.mkdir("noread/sub");
    }

    // Each repeat defers signals and ends the deferral: two sigprocmask calls.
    void resolve_as_nobody(bool may_return, const std::string &start, const std::string &path,
                           const char *expected, int expected_errno, int repeats)
    {
        SCOPED_TRACE((may_return ? "may return: " : "for good: ") + path + " from " + start);
        in_child([&] {
            // Where the test started (the build tree) may be closed to that
            // user, and resolve_from returns there: start from the root.
            if (chdir("/") != 0) {
                ADD_FAILURE() << "cannot enter /: " << strerror(errno);
                return 1;
            }
            if (may_return ? (setegid(65534) || seteuid(65534))
                           : (setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534))) {
                ADD_FAILURE() << "cannot become user 65534: " << strerror(errno);
                return 1;
            }
            sigset_t mask_before, mask_after;
            sigprocmask(SIG_BLOCK, nullptr, &mask_before);
            int deferrals = call_counts().sigprocmask;
            Outcome o = resolve_from(start, path);
            int deferral_calls = call_counts().sigprocmask - deferrals;
            sigprocmask(SIG_BLOCK, nullptr, &mask_after);
            EXPECT_EQ(geteuid(), 65534u) << "effective user after the call";
            for (int signo = 1; signo <= 64; signo++)
                EXPECT_EQ(sigismember(&mask_before, signo), sigismember(&mask_after, signo))
                    << "signal mask changed for signal " << signo;
            EXPECT_EQ(o.returned != nullptr, expected_errno == 0) << "whether a result was returned";
            EXPECT_EQ(o.error, expected_errno) << strerror(o.error);
            EXPECT_EQ(o.resolved, replace_all(expected, "{W}", w.path()));
            EXPECT_EQ(o.cwd_after, start) << "directory after the call";
            EXPECT_EQ(deferral_calls, 2 * repeats) << "sigprocmask calls";
            return 0;
        });
    }
};

TEST_F(FbRealpathIdentityAsRoot, RepeatAsUserZeroAndBack)
{
    resolve_as_nobody(true, w.path(), "secret/f", "{W}/secret/f", 0, 2);
    resolve_as_nobody(true, w.path(), "secret", "{W}/secret", 0, 1);
    resolve_as_nobody(true, w / "noread", "", "{W}/noread", 0, 1);
    // The repeated open leaves EACCES behind; the examination of sub that
    // follows is not refused and so not repeated.
    resolve_as_nobody(true, w / "noread", "sub", "{W}/noread/sub", 0, 1);
}

TEST_F(FbRealpathIdentityAsRoot, RepeatRefusedAgain)
{
    // The refusal is still in errno at the return, so that is repeated too.
    resolve_as_nobody(false, w.path(), "secret/f", "secret", EACCES, 2);
    resolve_as_nobody(false, w.path(), "secret", "secret", EACCES, 2);
    resolve_as_nobody(false, w / "noread", "", ".", EACCES, 1);
}

}  // namespace
