// The return to the start directory when fchdir fails or is refused: what
// errno the caller gets, and how often the return is tried.

#include "temp_dir.h"
#include "resolver_testing.h"

#include <gtest/gtest.h>

#include <errno.h>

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
        EXPECT_EQ(o.returned != nullptr, c.resolves);
        EXPECT_EQ(o.error, c.error) << strerror(o.error);
        EXPECT_EQ(o.cwd_after, c.cwd_after == "." ? w.path() : w / c.cwd_after);
        EXPECT_EQ(call_counts().fchdir - calls_before, c.fchdir_calls);
    }
}

}  // namespace
