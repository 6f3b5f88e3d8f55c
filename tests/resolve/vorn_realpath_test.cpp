// vorn_realpath, against whichever edition of the resolver is linked.

#include "resolver_testing.h"
#include "in_child.h"
#include "temp_dir.h"
#include "skip.h"
#include "resolve.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace testing_support;

namespace {

// Checks how a resolved path is joined below a root inside a buffer of MAXPATHLEN bytes, and what
// is left when that fails. Most cases go through join, which runs the call from "/" and gathers
// the return, text, errno and trace in one value for the tests to compare. The case of an
// unreadable start directory calls vorn_realpath directly, because join would first move to "/".
struct Joined {
    bool returned;
    std::string result;
    std::string trace;
    int error;
};

// Paths are resolved from the root directory, where /abcd and /abcde do not
// exist and so resolve to themselves (5 and 6 characters).
void join_into(Joined &j, const char *path, const char *root)
{
    // The 8 bytes beyond MAXPATHLEN are a guard: they must still hold 'Z' after the call.
    char result[MAXPATHLEN + 8];
    char here[4096];

    // ASSERT_NE returns from a void function only, which is why join, which returns a value,
    // leaves the work to this one.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);

    memset(result, 'Z', sizeof result);
    EXPECT_EQ(chdir("/"), 0);
    j.trace = capture_trace([&] {
        j.returned = vorn_realpath(path, result, root) == result;
        // Copied at once, since ending the capture may change errno.
        j.error = errno;
    });
    EXPECT_EQ(chdir(here), 0);
    EXPECT_EQ(std::string(result + MAXPATHLEN, 8), std::string(8, 'Z')) << "written past result";
    // strnlen keeps the read inside the buffer even if the call left no terminator.
    j.result.assign(result, strnlen(result, MAXPATHLEN));
}

Joined join(const char *path, const char *root)
{
    Joined j{};
    join_into(j, path, root);
    return j;
}

TEST(VornRealpath, JoinsUnderTheRoot)
{
    const std::string forty(40, 'r');
    const std::string forty_slash = std::string(39, 'r') + "/";
    const std::string full = "/tmp/" + std::string(40, 'q');  // 45 characters, the most
    struct Case {
        const char *path;
        const char *root;
        bool returned;
        std::string result;
    };
    // At most 45 characters fit before the terminator. Forty 'r' plus "/abcd" makes 45 and passes;
    // "/abcde" makes 46 and fails, leaving just the root in result. A root that ends in a slash
    // supplies the separator itself, so there "abcde" still fits: 40 + 5 = 45.
    const Case cases[] = {
        {"/tmp", nullptr, true, "/tmp"},
        {full.c_str(), nullptr, true, full},
        {"/tmp", "/srv/data", true, "/srv/data/tmp"},
        {"/tmp", "/srv/data/", true, "/srv/data/tmp"},
        // '.' sorts below '/', yet the root does not end in a slash.
        {"/tmp", "/srv.", true, "/srv./tmp"},
        {"/tmp", "/", true, "/tmp"},
        {"/", "/srv/data", true, "/srv/data"},
        {"/", "/srv/data/", true, "/srv/data/"},
        {"/tmp", "", true, "/tmp"},
        {"/", "", true, ""},
        {"/abcd", forty.c_str(), true, forty + "/abcd"},
        {"/abcde", forty.c_str(), false, forty},
        {"/abcde", forty_slash.c_str(), true, forty_slash + "abcde"},
        {"/abcdef", forty_slash.c_str(), false, forty_slash},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " under " + (c.root ? c.root : "(none)"));
        Joined j = join(c.path, c.root);
        EXPECT_EQ(j.returned, c.returned);
        EXPECT_EQ(j.result, c.result);
    }
}

TEST(VornRealpath, RootLengthLimit)
{
    // The path "/" adds nothing, so the root's own length decides. At 46 characters result is
    // empty, not a shortened root.
    const std::string fits(45, 'r');
    const std::string over(46, 'r');
    Joined j = join("/", fits.c_str());
    EXPECT_TRUE(j.returned);
    EXPECT_EQ(j.result, fits);

    j = join("/", over.c_str());
    EXPECT_FALSE(j.returned);
    EXPECT_EQ(j.result, "");
}

TEST(VornRealpath, TracesLengthAndLastByteAfterTheResolver)
{
    // A resolved text of 45 characters fills q up to the NUL at its last byte.
    const std::string long_path = "/tmp/" + std::string(40, 'q');
    struct Case {
        std::string path;
        int length;
    };
    const Case cases[] = {{"/tmp", 4}, {long_path, 45}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Joined j = join(c.path.c_str(), "/srv");
        const std::string tail =
            "strlen(q) = " + std::to_string(c.length) + "\nq[MAXPATHLEN - 1] = " + '\0' + "\n";
        // Without this check a shorter trace would make the unsigned subtraction below wrap, and
        // substr would throw.
        ASSERT_GE(j.trace.size(), tail.size());
        EXPECT_EQ(j.trace.substr(j.trace.size() - tail.size()), tail);
        EXPECT_GT(j.trace.size(), tail.size()) << "the resolver's trace comes first";
    }
}

TEST(VornRealpath, FailedResolutionIsNoResult)
{
    Joined j = join("no-such-entry.rp/x", "/srv/data");
    EXPECT_FALSE(j.returned);
    EXPECT_EQ(j.result, "");
    EXPECT_EQ(j.error, ENOENT);
    // 16 is the length of "no-such-entry.rp", without a leading slash. The std::string comes first
    // because adding '\0' to a bare literal would only offset its pointer by 0 and lose the byte.
    const std::string tail = std::string("strlen(q) = 16\nq[MAXPATHLEN - 1] = ") + '\0' + "\n";
    EXPECT_EQ(j.trace.substr(j.trace.size() - tail.size()), tail);
}

TEST(VornRealpathAsRoot, UnopenableStartDirectoryIsNoResult)
{
    if (const std::string why = needs_root("becoming user 65534 in a child"); !why.empty())
        SKIP_TEST(why);
    TempDir w;
    // Mode 0311 lets other users enter the directory but not read it, so chdir succeeds and
    // opening it for reading gives EACCES.
    w.mkdir("noread", 0311);
    in_child([&] {
        char result[MAXPATHLEN];
        // The group goes first: once the user is no longer 0, the process may not change its group
        // ids.
        if (setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534)) {
            ADD_FAILURE() << "cannot become user 65534: " << strerror(errno);
            return 1;
        }
        if (chdir((w / "noread").c_str()) != 0) {
            ADD_FAILURE() << "cannot enter noread: " << strerror(errno);
            return 1;
        }
        int error = 0;
        std::string trace = capture_trace([&] {
            EXPECT_EQ(vorn_realpath("/tmp", result, "/srv/data"), nullptr);
            error = errno;
        });
        EXPECT_EQ(error, EACCES) << strerror(error);
        EXPECT_EQ(result[0], '\0') << "result left empty";
        // The resolver printed nothing; the two lines show what it left.
        EXPECT_EQ(trace, std::string("strlen(q) = 1\nq[MAXPATHLEN - 1] = ") + '\0' + "\n");
        return 0;
    });
}

}  // namespace
