// TempDir removes everything it holds, also what a test closed to its owner.

#include "in_child.h"
#include "skip.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

using namespace testing_support;

namespace {

void make_and_remove()
{
    std::string path;
    {
        TempDir t;
        path = t.path();
        t.mkdir("noread", 0311);
        t.file("noread/f");
        t.mkdir("noread/closed");
        t.file("noread/closed/g");
        ASSERT_EQ(chmod((t / "noread/closed").c_str(), 0), 0) << strerror(errno);
        t.mkdir("closed", 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << path << " left behind";
}

// As the caller: root may remove them anyway, anyone else must open them
// up first.
TEST(TempDir, RemovesDirectoriesClosedToTheirCaller)
{
    make_and_remove();
}

// As a user other than root, wherever the tests run.
TEST(TempDirAsRoot, RemovesDirectoriesClosedToTheirOwner)
{
    if (const std::string why = needs_root("becoming user 65534 in a child"); !why.empty())
        SKIP_TEST(why);
    in_child([] {
        if (setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534)) {
            ADD_FAILURE() << "cannot become user 65534: " << strerror(errno);
            return 1;
        }
        make_and_remove();
        return 0;
    });
}

}  // namespace
