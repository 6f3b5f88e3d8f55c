// realpath-follow run end to end in a fixture, whole outputs compared.
//
// The fixture W is /tmp/rp.XXXXXX (14 characters). Modes in the trace are
// whole mode words: 16877 a directory of mode 0755, 33188 a file of 0644,
// 41471 a link, 4516 a FIFO of 0644, 49645 a socket of 0755, 24996 a block
// device of 0644.

#include "driver_lines.h"
#include "follow_lines.h"
#include "identity.h"
#include "run_program.h"
#include "skip.h"
#include "special_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

using namespace testing_support;
using namespace follow;

namespace {

const std::string PROGRAM_PATH = PROGRAM;

// A link text that fills the 45 characters a link may give; its last one
// shows whether it was kept.
const std::string TEXT_45 = std::string(44, 'n') + "9";

// From the lstat of d in dir on, when d is then entered.
std::string enters_d(const std::string &dir)
{
    return directory_found("d", 16877, 0) + no_join(dir + "/d");
}

// A pass whose last component is a file of mode 0644 in dir, appended.
std::string appends_file(const std::string &name, const std::string &dir)
{
    return pass() + examined(name) + mode(33188, "isreg") + join(dir, name);
}

// A pass whose last component name is missing from dir, appended.
std::string appends_missing(const std::string &name, const std::string &dir)
{
    return pass() + examined(name, -1, 2) + join(dir, name);
}

struct Case {
    const char *name;
    std::string path;
    std::string cwd;  // absolute
    std::string trace;
};

class RealpathFollow : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.mkdir("d");
        w.file("f");
        w.symlink("d", "l");
        w.symlink("f", "lf");
        w.symlink("../none", "d/up");
        w.symlink("loop", "loop");
        w.symlink(w / "d", "abs");
        w.symlink("none", "dangling");
        w.symlink("d" + std::string(49, '/'), "long");
        w.symlink("f", "c5");
        for (int i = 4; i >= 0; i--)
            w.symlink("c" + std::to_string(i + 1), "c" + std::to_string(i));
        ASSERT_EQ(mkfifo((w / "p").c_str(), 0644), 0);
        ASSERT_EQ(chmod((w / "p").c_str(), 0644), 0);
        make_socket(w / "s", 0755);
        // A name that begins and ends with a byte above 0x7f, negative as a char.
        w.mkdir("\xe9t\xe9");
        W = w.path();
    }

    void expect_run(const Case &c, const std::vector<std::string> &prefix = {},
                    const std::string &program = PROGRAM_PATH, RunOptions options = {})
    {
        SCOPED_TRACE(c.name);
        options.cwd = c.cwd;
        RunResult r = run(prefix + std::vector<std::string>{program, c.path}, options);
        EXPECT_EQ(r.out, driver_lines(c.path) + c.trace);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }

    // One ordinary resolution through a link, also run where only the
    // start of the program differs.
    Case link_to_directory() const
    {
        return {"link to a directory", "l", W, link_pass("l") + pass() + enters_d(W)};
    }

    TempDir w;
    std::string W;
};

TEST_F(RealpathFollow, EveryKindOfLastComponent)
{
    struct stat null_status;
    ASSERT_EQ(lstat("/dev/null", &null_status), 0);
    const std::string top = "\xe9t\xe9";
    const Case cases[] = {
        {"directory", "d", W, pass() + enters_d(W)},
        {"file", "f", W, appends_file("f", W)},
        link_to_directory(),
        {"link to a file", "lf", W, link_pass("lf") + appends_file("f", W)},
        {"relative link text counts from the link's directory", "d/up", W,
         pass("/up") + entering("d") + examined("up") + mode(41471, "islnk") + pass("/none") + entering("..") +
             examined("none", -1, 2) + join(W, "none")},
        {"absolute link text", "abs", W, link_pass("abs") + pass("/d") + entering(W) + enters_d(W)},
        {"dangling link", "dangling", W, link_pass("dangling") + appends_missing("none", W)},
        {"five links are followed", "c1", W,
         link_pass("c1") + link_pass("c2") + link_pass("c3") + link_pass("c4") + link_pass("c5") +
             appends_file("f", W)},
        {"the sixth link fails", "c0", W,
         link_pass("c0") + link_pass("c1") + link_pass("c2") + link_pass("c3") + link_pass("c4") +
             link_pass("c5")},
        {"loop", "loop", W,
         link_pass("loop") + link_pass("loop") + link_pass("loop") + link_pass("loop") +
             link_pass("loop") + link_pass("loop")},
        {"link text cut to 45 bytes", "long", W, link_pass("long") + pass("/") + entering("d") + no_join(W + "/d")},
        {"link in the directory part", "l/x", W, pass("/x") + entering("l") + examined("x", -1, 2) + join(W + "/d", "x")},
        {"FIFO", "p", W, pass() + examined("p") + mode(4516, "isfifo") + join(W, "p")},
        {"socket, which is no link", "s", W, pass() + examined("s") + mode(49645, "issock") + join(W, "s")},
        {"top-bit byte first in the last component, a directory", top, W,
         pass() + directory_found(top, 16877, 0) + no_join(W + "/" + top)},
        {"top-bit bytes in the directory part and first in a missing name", top + "/\xfft", W,
         pass("/\xfft") + entering(top) + examined("\xfft", -1, 2) + join(W + "/" + top, "\xfft")},
        {"character device", "/dev/null", W,
         pass("/null") + entering("/dev") + examined("null") + mode(null_status.st_mode, "ischr") +
             join("/dev", "null")},
        {"root", "/", W, pass("/") + entering("/") + no_join("/")},
        {"empty path", "", W, pass() + no_join(W)},
        {"missing name", "none", W, appends_missing("none", W)},
        {"missing directory part", "none/x", W, pass("/x") + entering("none") + entering_failed("none")},
    };
    for (const Case &c : cases)
        expect_run(c);
}

TEST_F(RealpathFollow, LengthLimits)
{
    const std::string fits(30, 'n');
    const std::string over(31, 'n');
    const std::string root_fits(42, 'n');
    const std::string root_over(43, 'n');
    const Case cases[] = {
        {"45 characters fit", fits, W, appends_missing(fits, W)},
        {"46 do not", over, W, pass() + examined(over, -1, 2) + too_long(W, over)},
        {"42 below the root", root_fits, "/", appends_missing(root_fits, "/")},
        {"43 below the root", root_over, "/", pass() + examined(root_over, -1, 2) + too_long("/", root_over)},
    };
    for (const Case &c : cases)
        expect_run(c);

    w.mkdir(std::string(32, 'x'));
    expect_run({"current directory too long", "", w / std::string(32, 'x'), pass() + unnamed("")});
}

class RealpathFollowDeviceAsRoot : public RealpathFollow {};

TEST_F(RealpathFollowDeviceAsRoot, BlockDeviceAsLastComponent)
{
    if (const std::string why = needs_root("making a block device"); !why.empty())
        SKIP_TEST(why);
    ASSERT_EQ(mknod((w / "b").c_str(), S_IFBLK | 0644, makedev(7, 0)), 0) << strerror(errno);
    ASSERT_EQ(chmod((w / "b").c_str(), 0644), 0);
    expect_run({"block device", "b", W, pass() + examined("b") + mode(24996, "isblk") + join(W, "b")});
}

// The text is read into the 46-byte result, so at most 45 bytes of it count;
// the next pass shows what was kept.
TEST_F(RealpathFollow, LinkTextsOf45CharactersAndMore)
{
    w.symlink(TEXT_45, "t45");
    w.symlink(TEXT_45 + "Z", "t46");
    const std::string next_pass = pass() + examined(TEXT_45, -1, 2) + too_long(W, TEXT_45);
    const Case cases[] = {
        {"45 characters, all kept", "t45", W, link_pass("t45") + next_pass},
        {"46 characters, the last one cut", "t46", W, link_pass("t46") + next_pass},
    };
    for (const Case &c : cases)
        expect_run(c);
}

// On a terminal the C library writes line by line; the bytes are the same.
TEST_F(RealpathFollow, TraceOnATerminal)
{
    expect_run(link_to_directory(), {}, PROGRAM_PATH, {.stdout_to = Stdout::TERMINAL});
}

// The start directory then opens as descriptor 0, a valid one.
TEST_F(RealpathFollow, StandardInputClosed)
{
    expect_run(link_to_directory(), {}, PROGRAM_PATH, {.stdin_closed = true});
}

class RealpathFollowRetryAsRoot : public RealpathFollow {
protected:
    void SetUp() override
    {
        if (const std::string why = identity_switch_unavailable(); !why.empty())
            SKIP_TEST(why);
        RealpathFollow::SetUp();
        w.mkdir("secret", 0700);
        w.file("secret/f");
        w.symlink("f", "secret/ln");
        w.symlink(TEXT_45, "secret/t45");
        w.symlink(TEXT_45 + "Z", "secret/t46");
        w.mkdir("noread", 0311);
        w.mkdir("noread/sub");
        program = bin / "realpath-follow";
        std::error_code error;
        std::filesystem::copy_file(PROGRAM_PATH, program, error);
        ASSERT_FALSE(error) << "copying " << PROGRAM_PATH << ": " << error.message();
    }
    TempDir bin;
    std::string program;
};

TEST_F(RealpathFollowRetryAsRoot, RepeatAsUserZeroSucceeds)
{
    // The link and then its text are looked up in secret: both refused,
    // both repeated.
    auto refused_read = [&](const std::string &name) {
        return pass("/" + name) + entering("secret") + examined(name, -1, 13) + mode(41471, "islnk") + pass() +
               examined(TEXT_45, -1, 13) + too_long(W + "/secret", TEXT_45);
    };
    const Case cases[] = {
        {"refused chdir, lstat and readlink", "secret/ln", W,
         pass("/ln") + entering("secret") + examined("ln", -1, 13) + mode(41471, "islnk") + pass() +
             examined("f", -1, 13) + mode(33188, "isreg") + join(W + "/secret", "f")},
        {"refused last component", "secret", W, pass() + directory_found("secret", 16832, -1) + no_join(W + "/secret")},
        {"unreadable start directory", "", w / "noread", pass() + no_join(w / "noread")},
        // The repeated open leaves EACCES behind: the next call must not be
        // taken as refused.
        {"unreadable start directory, then a directory part", "sub/none", w / "noread",
         pass("/none") + entering("sub") + examined("none", -1, 2) + join(w / "noread/sub", "none")},
        {"unreadable start directory, then a last component", "sub", w / "noread",
         pass() + directory_found("sub", 16877, 0) + no_join(w / "noread/sub")},
        {"refused read of a 45-character text, all kept", "secret/t45", W, refused_read("t45")},
        {"refused read of a 46-character text, the last one cut", "secret/t46", W, refused_read("t46")},
    };
    for (const Case &c : cases)
        expect_run(c, as_nobody_may_return(), program);
}

TEST_F(RealpathFollowRetryAsRoot, RepeatRefusedAgain)
{
    const Case cases[] = {
        {"refused directory part", "secret/ln", W, pass("/ln") + entering("secret") + entering_failed("secret")},
        {"refused last component", "secret", W, pass() + directory_found("secret", 16832, -1)},
        {"unreadable start directory prints nothing", "", w / "noread", ""},
    };
    for (const Case &c : cases)
        expect_run(c, as_nobody_for_good(), program);
}

// With the capability to change user IDs alone, the first repeat as user 0
// succeeds; returning to user 65534 clears the capability, so that every
// later one is refused. Where the real user is 0 every repeat succeeds.
// inner, 0700 in secret, is examined only by an lstat that may search secret.
// User 0 without the power to override permissions has only the owner's
// bits: the repeat enters secret (root's) but not other (user 1000's).
TEST_F(RealpathFollowRetryAsRoot, CapabilityAloneServesTheFirstRepeatOnly)
{
    if (const std::string why = setuid_capability_unavailable(); !why.empty())
        SKIP_TEST(why);
    w.mkdir("secret/inner", 0700);
    w.mkdir("other", 0700);
    ASSERT_EQ(chown((w / "other").c_str(), 1000, 1000), 0) << strerror(errno);
    w.symlink("secret", "to-secret");
    const std::string refused_lstat = pass("/inner") + entering("secret") + examined("inner", -1, 13);
    const Case with_capability = {"capability alone", "secret/inner", W,
                                  refused_lstat + join(W + "/secret", "inner")};
    const Case real_user_zero = {"real user 0", "secret/inner", W,
                                 refused_lstat + mode(16832, "isdir") + entered("inner", -1) +
                                     no_join(W + "/secret/inner")};
    const Case capability_cases[] = {
        with_capability,
        {"directory of another user, refused again", "other/f", W,
         pass("/f") + entering("other") + entering_failed("other")},
        // The link is read without a refusal, so the one repeat is left for
        // the chdir into its target.
        {"link read, then a refused chdir", "to-secret", W,
         link_pass("to-secret") + pass() + directory_found("secret", 16832, -1) + no_join(W + "/secret")},
    };
    for (const Case &c : capability_cases)
        expect_run(c, as_nobody_with_setuid_capability(), program);
    expect_run(real_user_zero, as_nobody_may_return(), program);
}

TEST(RealpathFollowDriver, WrongArgumentCount)
{
    RunResult r = run({PROGRAM_PATH});
    EXPECT_EQ(r.out, capacity_line());
    EXPECT_EQ(r.err, usage_line("realpath-follow"));
    EXPECT_EQ(r.status, 1);
}

}  // namespace
