// realpath-plain run end to end in a fixture, whole outputs compared.
//
// The fixture W is /tmp/rp.XXXXXX, always 14 characters, so the lengths in
// the expected traces are fixed.

#include "driver_lines.h"
#include "identity.h"
#include "plain_lines.h"
#include "run_program.h"
#include "skip.h"
#include "special_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

using namespace testing_support;
using namespace plain;

namespace {

const std::string PROGRAM_PATH = PROGRAM;

struct Case {
    const char *name;
    std::string path;
    std::string cwd;    // absolute
    std::string trace;  // the resolver's lines, after the driver's three
};

class RealpathPlain : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.mkdir("d");
        w.file("f");
        w.mkdir("d/sub");
        // A name that begins and ends with a byte above 0x7f, negative as a char.
        w.mkdir("\xe9t\xe9");
        ASSERT_EQ(mkfifo((w / "p").c_str(), 0644), 0);
        make_socket(w / "s", 0755);
        W = w.path();
    }

    void expect_run(const Case &c, RunOptions options = {})
    {
        SCOPED_TRACE(c.name);
        options.cwd = c.cwd;
        RunResult r = run({PROGRAM_PATH, c.path}, options);
        EXPECT_EQ(r.out, driver_lines(c.path) + c.trace);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }

    // One ordinary resolution, also run where only the start of the
    // program differs.
    Case missing_name_below_a_directory() const
    {
        return {"missing name below a directory", "d/none", W,
                copied("d/none") + directory_part("d") + appends("none", -1, W + "/d")};
    }

    TempDir w;
    std::string W;
};

TEST_F(RealpathPlain, ResolvesEveryKindOfPath)
{
    const std::string sixty = "d" + std::string(59, '/');
    const std::string odd = "a\tb\x01\xe9\xff";
    const std::string top = "\xe9t\xe9";
    const Case cases[] = {
        {"root", "/", W, copied("/") + directory_part("/") + last_component("") + no_join("/")},
        {"empty path", "", W, copied("") + last_component("") + no_join(W)},
        {"directory as last component", "d", W, copied("d") + enters("d", W + "/d")},
        {"file as last component", "f", W, copied("f") + appends("f", 0, W)},
        {"missing name", "none", W, copied("none") + appends("none", -1, W)},
        missing_name_below_a_directory(),
        {"trailing slash", "d/", W, copied("d/") + directory_part("d") + last_component("") + no_join(W + "/d")},
        {"doubled trailing slash", "d//", W,
         copied("d//") + directory_part("d") + last_component("") + no_join(W + "/d")},
        {"doubled slash inside", "d//sub", W, copied("d//sub") + directory_part("d") + enters("sub", W + "/d/sub")},
        {"single leading slash keeps the copy whole", "/no-such-entry.rp", W,
         copied("/no-such-entry.rp") + directory_part("/no-such-entry.rp", "/") +
             appends("no-such-entry.rp", -1, "/")},
        {"leading slashes cut to one", "///tmp", W, copied("///tmp") + directory_part("/") + enters("tmp", "/tmp")},
        {"dot dot as last component", "d/..", W, copied("d/..") + directory_part("d") + enters("..", W)},
        {"missing directory part", "none/x", W, copied("none/x") + directory_part("none", -1) + directory_part_failed()},
        {"a file as directory part", "f/x", W, copied("f/x") + directory_part("f", -1) + directory_part_failed()},
        {"only the first 45 bytes count", sixty, W,
         copied(sixty) + directory_part("d") + last_component("") + no_join(W + "/d")},
        {"bytes of any value", odd, W, copied(odd) + appends(odd, -1, W)},
        {"top-bit byte first in the last component, a directory", top, W, copied(top) + enters(top, W + "/" + top)},
        {"top-bit bytes in the directory part and first in a missing name", top + "/\xfft", W,
         copied(top + "/\xfft") + directory_part(top) + appends("\xfft", -1, W + "/" + top)},
        {"FIFO is appended", "p", W, copied("p") + appends("p", 0, W)},
        // A socket's type bits share the directory's bit 0x4000.
        {"socket is appended", "s", W, copied("s") + appends("s", 0, W)},
        {"character device is appended", "/dev/null", W,
         copied("/dev/null") + directory_part("/dev") + appends("null", 0, "/dev")},
    };
    for (const Case &c : cases)
        expect_run(c);
}

// From W (14 characters) a name of 30 fills the 45; one of 31 does not fit.
// Under the root no slash is added, yet only 42 are taken.
TEST_F(RealpathPlain, LengthLimits)
{
    const std::string fits(30, 'n');
    const std::string over(31, 'n');
    const std::string root_fits(42, 'n');
    const std::string root_over(43, 'n');
    const Case cases[] = {
        {"exact fit", fits, W, copied(fits) + appends(fits, -1, W)},
        {"one over", over, W, copied(over) + cannot_append(over, -1, W)},
        {"42 below /", root_fits, "/", copied(root_fits) + appends(root_fits, -1, "/")},
        {"43 below /", root_over, "/", copied(root_over) + cannot_append(root_over, -1, "/")},
    };
    for (const Case &c : cases)
        expect_run(c);
}

TEST_F(RealpathPlain, CurrentDirectoryNameTooLongForTheBuffer)
{
    // W plus a slash and 32 characters makes 47, past the 45 that fit.
    const std::string deep(32, 'x');
    w.mkdir(deep);
    expect_run({"getcwd fails", "", w / deep, copied("") + last_component("") + unnamed("", "")});
    // One shorter fits exactly.
    const std::string fits(30, 'x');
    w.mkdir(fits);
    expect_run({"getcwd fits", "", w / fits, copied("") + last_component("") + no_join(w / fits)});
}

TEST_F(RealpathPlain, LinksAreFollowedByTheSystem)
{
    w.symlink("d", "l");
    w.symlink("f", "lf");
    w.symlink("none", "dangling");
    w.symlink("loop", "loop");
    const Case cases[] = {
        {"link to a directory is entered", "l", W, copied("l") + enters("l", W + "/d")},
        {"link to a file is appended as written", "lf", W, copied("lf") + appends("lf", 0, W)},
        {"dangling link is appended", "dangling", W, copied("dangling") + appends("dangling", -1, W)},
        {"link in the directory part", "l/sub", W, copied("l/sub") + directory_part("l") + enters("sub", W + "/d/sub")},
        {"loop in the directory part", "loop/x", W, copied("loop/x") + directory_part("loop", -1) + directory_part_failed()},
    };
    for (const Case &c : cases)
        expect_run(c);
}

// On a terminal the C library writes line by line; the bytes are the same.
TEST_F(RealpathPlain, TraceOnATerminal)
{
    expect_run(missing_name_below_a_directory(), {.stdout_to = Stdout::TERMINAL});
}

// The start directory then opens as descriptor 0, a valid one.
TEST_F(RealpathPlain, StandardInputClosed)
{
    expect_run(missing_name_below_a_directory(), {.stdin_closed = true});
}

TEST(RealpathPlainDriver, WrongArgumentCountStopsAfterTheFirstLine)
{
    const std::vector<std::vector<std::string>> argvs = {{PROGRAM_PATH}, {PROGRAM_PATH, "a", "b"}};
    for (const auto &argv : argvs) {
        RunResult r = run(argv);
        EXPECT_EQ(r.out, capacity_line());
        EXPECT_EQ(r.err, usage_line("realpath-plain"));
        EXPECT_EQ(r.status, 1);
    }
    // The line is written out before the usage line, not at exit.
    RunResult r = run({PROGRAM_PATH}, {.merge_stderr = true});
    EXPECT_EQ(r.out, capacity_line() + usage_line("realpath-plain"));
}

TEST(RealpathPlainDriver, LongArgumentIsCutTo111Characters)
{
    const std::string path(200, 'a');
    RunResult r = run({PROGRAM_PATH, path}, {.cwd = "/"});
    const std::string taken(45, 'a');
    EXPECT_EQ(r.out, driver_lines(path) + copied(path) + cannot_append(taken, -1, "/"));
    EXPECT_EQ(r.status, 0);
}

TEST(RealpathPlainDriver, WriteErrorIsReported)
{
    RunResult r = run({PROGRAM_PATH, "/"}, {.stdout_to = Stdout::FILE, .stdout_file = "/dev/full"});
    EXPECT_EQ(r.err, "realpath-plain: write error: No space left on device\n");
    EXPECT_EQ(r.status, 1);
}

TEST(RealpathPlainDriver, BrokenPipeEndsTheRunBySignal)
{
    RunResult r = run({PROGRAM_PATH, "/"}, {.stdout_to = Stdout::BROKEN_PIPE});
    EXPECT_EQ(r.status, 128 + SIGPIPE);
}

// The privileged retry, seen from outside. The program is copied where user
// 65534 may run it, whatever the permissions of the build tree.
class RealpathPlainRetryAsRoot : public RealpathPlain {
protected:
    void SetUp() override
    {
        if (const std::string why = identity_switch_unavailable(); !why.empty())
            SKIP_TEST(why);
        RealpathPlain::SetUp();
        w.mkdir("secret", 0700);
        w.file("secret/f");
        w.mkdir("secret/pub");
        w.mkdir("noread", 0311);
        w.mkdir("noread/sub");
        program = bin / "realpath-plain";
        std::error_code error;
        std::filesystem::copy_file(PROGRAM_PATH, program, error);
        ASSERT_FALSE(error) << "copying " << PROGRAM_PATH << ": " << error.message();
    }

    void expect_as(const std::vector<std::string> &identity, const Case &c)
    {
        SCOPED_TRACE(c.name);
        RunResult r = run(identity + std::vector<std::string>{program, c.path}, {.cwd = c.cwd});
        EXPECT_EQ(r.out, driver_lines(c.path) + c.trace);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }

    TempDir bin;
    std::string program;
};

TEST_F(RealpathPlainRetryAsRoot, RepeatAsUserZeroSucceeds)
{
    const Case cases[] = {
        {"refused directory part, then refused stat", "secret/f", W,
         copied("secret/f") + directory_part("secret", -1) + appends("f", -1, W + "/secret")},
        {"refused last component", "secret", W,
         copied("secret") + last_component("secret") + examined("secret", 0) + entered("secret", -1) +
             entry_refused("secret") + no_join(W + "/secret")},
        {"unreadable start directory", "", w / "noread", copied("") + last_component("") + no_join(w / "noread")},
        {"refused stat, the repeat finds a directory", "secret/pub", W,
         copied("secret/pub") + directory_part("secret", -1) + last_component("pub") + examined("pub", -1) +
             entered("pub", -1) + entry_refused("pub") + no_join(W + "/secret/pub")},
        // The repeated open leaves EACCES behind: the next call must not be
        // taken as refused.
        {"unreadable start directory, then a directory part", "sub/none", w / "noread",
         copied("sub/none") + directory_part("sub") + appends("none", -1, w / "noread/sub")},
    };
    for (const Case &c : cases)
        expect_as(as_nobody_may_return(), c);
}

TEST_F(RealpathPlainRetryAsRoot, RepeatRefusedAgain)
{
    const Case cases[] = {
        {"refused directory part", "secret/f", W,
         copied("secret/f") + directory_part("secret", -1) + directory_part_failed()},
        {"refused last component", "secret", W,
         copied("secret") + last_component("secret") + examined("secret", 0) + entered("secret", -1) +
             entry_refused("secret") + entry_failed()},
        {"unreadable start directory prints nothing", "", w / "noread", ""},
    };
    for (const Case &c : cases)
        expect_as(as_nobody_for_good(), c);
}

// With the capability to change user IDs alone, the first repeat as user 0
// succeeds; returning to user 65534 clears the capability, so that every
// later one is refused. Where the real user is 0 every repeat succeeds.
// inner, 0700 in secret, is found only by a stat that may search secret.
// User 0 without the power to override permissions has only the owner's
// bits: the repeat enters secret (root's) but not other (user 1000's).
TEST_F(RealpathPlainRetryAsRoot, CapabilityAloneServesTheFirstRepeatOnly)
{
    if (const std::string why = setuid_capability_unavailable(); !why.empty())
        SKIP_TEST(why);
    w.mkdir("secret/inner", 0700);
    w.mkdir("other", 0700);
    ASSERT_EQ(chown((w / "other").c_str(), 1000, 1000), 0) << strerror(errno);
    const std::string secret_refused = copied("secret/inner") + directory_part("secret", -1);
    const Case with_capability = {"capability alone", "secret/inner", W,
                                  secret_refused + appends("inner", -1, W + "/secret")};
    const Case real_user_zero = {"real user 0", "secret/inner", W,
                                 secret_refused + last_component("inner") + examined("inner", -1) +
                                     entered("inner", -1) + entry_refused("inner") +
                                     no_join(W + "/secret/inner")};
    const Case other_user = {"directory of another user, refused again", "other/f", W,
                             copied("other/f") + directory_part("other", -1) + directory_part_failed()};
    expect_as(as_nobody_with_setuid_capability(), with_capability);
    expect_as(as_nobody_with_setuid_capability(), other_user);
    expect_as(as_nobody_may_return(), real_user_zero);
}

}  // namespace
