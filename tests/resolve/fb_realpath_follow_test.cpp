// Results of the link-following edition where links are involved.

#include "replace_all.h"
#include "temp_dir.h"
#include "resolver_testing.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <cstring>
#include <string>

using namespace testing_support;

namespace {

class FbRealpathFollow : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.mkdir("d");
        w.file("f");
        w.symlink("d", "l");
        // The target is relative to d, which holds the link, so d/up leads to none beside d.
        w.symlink("../none", "d/up");
        w.symlink("loop", "loop");
        w.symlink(w / "d", "abs");
        w.symlink("none", "dangling");
        // c1 to c5 are five links in a row ending at f; c0 makes six.
        w.symlink("f", "c5");
        for (int i = 4; i >= 0; i--)
            w.symlink("c" + std::to_string(i + 1), "c" + std::to_string(i));
    }
    TempDir w;
};

TEST_F(FbRealpathFollow, FollowsLinksAsLastComponent)
{
    struct Case {
        const char *path;
        bool resolves;
        std::string resolved;
        int error;
    };
    const Case cases[] = {
        {"l", true, "{W}/d", 0},
        {"l/", true, "{W}/d", 0},
        {"d/up", true, "{W}/none", 0},
        {"abs", true, "{W}/d", 0},
        {"dangling", true, "{W}/none", 0},
        {"c1", true, "{W}/f", 0},
        {"c0", false, "c5", ELOOP},
        {"loop", false, "loop", ELOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        CallCounts before = call_counts();
        Outcome o = resolve_from(w.path(), c.path);
        CallCounts after = call_counts();
        EXPECT_EQ(c.resolves, o.returned != nullptr);
        EXPECT_EQ(c.error, o.error) << strerror(o.error);
        EXPECT_EQ(replace_all(c.resolved, "{W}", w.path()), o.resolved);
        EXPECT_EQ(w.path(), o.cwd_after);
        EXPECT_EQ(after.free - before.free, after.calloc - before.calloc) << "a link copy was kept";
    }
}

TEST_F(FbRealpathFollow, NoMemoryForTheLinkCopy)
{
    fail_next_calloc();
    Outcome o = resolve_from(w.path(), "l");
    EXPECT_EQ(nullptr, o.returned);
    EXPECT_EQ(ENOMEM, o.error);
    EXPECT_EQ("l", o.resolved);
    EXPECT_EQ(w.path(), o.cwd_after);
}

}  // namespace
