// realpath-plain run end to end in a fixture, whole outputs compared.
//
// The fixture W is /tmp/rp.XXXXXX, always 14 characters, so the lengths in
// the expected traces are fixed; {W} stands for its name.

#include "driver_lines.h"
#include "identity.h"
#include "replace_all.h"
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

namespace {

const std::string PROGRAM_PATH = PROGRAM;

struct Case {
    const char *name;
    std::string path;
    const char *cwd;  // relative to W, or absolute
    std::string trace;  // the resolver's lines, after the driver's three
};

// One ordinary resolution, also run where only the start of the program
// differs.
const Case D_NONE = {"missing name below a directory", "d/none", ".",
                     "Before loop resolved = d/none\n"
                     "now resolved = d\n"
                     "result of chdir(d) = 0\n"
                     "Dealing with p = none\n"
                     "lstat(none, &sb) = -1\n"
                     "wbuf = none\n"
                     "getcwd yields resolved = {W}/d\n"
                     "rootd = 0\n"
                     "strlen(resolved) + strlen(wbuf) + rootd + 1 = 21\n"
                     "after strcat, resolved = {W}/d/none, strlen(resolved) = 21\n"};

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
    }

    std::string where(const char *cwd) const
    {
        return cwd[0] == '/' ? std::string(cwd) : w / cwd;
    }

    void expect_run(const Case &c, const std::vector<std::string> &prefix = {},
                    RunOptions options = {})
    {
        SCOPED_TRACE(c.name);
        options.cwd = where(c.cwd);
        RunResult r = run(prefix + std::vector<std::string>{PROGRAM_PATH, c.path}, options);
        EXPECT_EQ(r.out, driver_lines(c.path.substr(0, 111)) + replace_all(c.trace, "{W}", w.path()));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }

    TempDir w;
};

TEST_F(RealpathPlain, ResolvesEveryKindOfPath)
{
    const std::string sixty = "d" + std::string(59, '/');
    const Case cases[] = {
        {"root", "/", ".",
         "Before loop resolved = /\n"
         "now resolved = /\n"
         "result of chdir(/) = 0\n"
         "Dealing with p = \n"
         "wbuf = \n"
         "getcwd yields resolved = /\n"
         "rootd = 1\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 3\n"},
        {"empty path", "", ".",
         "Before loop resolved = \n"
         "Dealing with p = \n"
         "wbuf = \n"
         "getcwd yields resolved = {W}\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 15\n"},
        {"directory as last component", "d", ".",
         "Before loop resolved = d\n"
         "Dealing with p = d\n"
         "lstat(d, &sb) = 0\n"
         "changed dir to d\n"
         "resultcode = 0\n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/d\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 17\n"},
        {"file as last component", "f", ".",
         "Before loop resolved = f\n"
         "Dealing with p = f\n"
         "lstat(f, &sb) = 0\n"
         "wbuf = f\n"
         "getcwd yields resolved = {W}\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 16\n"
         "after strcat, resolved = {W}/f, strlen(resolved) = 16\n"},
        {"missing name", "none", ".",
         "Before loop resolved = none\n"
         "Dealing with p = none\n"
         "lstat(none, &sb) = -1\n"
         "wbuf = none\n"
         "getcwd yields resolved = {W}\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 19\n"
         "after strcat, resolved = {W}/none, strlen(resolved) = 19\n"},
        D_NONE,
        {"trailing slash", "d/", ".",
         "Before loop resolved = d/\n"
         "now resolved = d\n"
         "result of chdir(d) = 0\n"
         "Dealing with p = \n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/d\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 17\n"},
        {"doubled trailing slash", "d//", ".",
         "Before loop resolved = d//\n"
         "now resolved = d\n"
         "result of chdir(d) = 0\n"
         "Dealing with p = \n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/d\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 17\n"},
        {"doubled slash inside", "d//sub", ".",
         "Before loop resolved = d//sub\n"
         "now resolved = d\n"
         "result of chdir(d) = 0\n"
         "Dealing with p = sub\n"
         "lstat(sub, &sb) = 0\n"
         "changed dir to sub\n"
         "resultcode = 0\n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/d/sub\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 21\n"},
        {"single leading slash keeps the copy whole", "/no-such-entry.rp", ".",
         "Before loop resolved = /no-such-entry.rp\n"
         "now resolved = /no-such-entry.rp\n"
         "result of chdir(/) = 0\n"
         "Dealing with p = no-such-entry.rp\n"
         "lstat(no-such-entry.rp, &sb) = -1\n"
         "wbuf = no-such-entry.rp\n"
         "getcwd yields resolved = /\n"
         "rootd = 1\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 19\n"
         "after strcat, resolved = /no-such-entry.rp, strlen(resolved) = 17\n"},
        {"leading slashes cut to one", "///tmp", ".",
         "Before loop resolved = ///tmp\n"
         "now resolved = /\n"
         "result of chdir(/) = 0\n"
         "Dealing with p = tmp\n"
         "lstat(tmp, &sb) = 0\n"
         "changed dir to tmp\n"
         "resultcode = 0\n"
         "wbuf = \n"
         "getcwd yields resolved = /tmp\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 5\n"},
        {"dot dot as last component", "d/..", ".",
         "Before loop resolved = d/..\n"
         "now resolved = d\n"
         "result of chdir(d) = 0\n"
         "Dealing with p = ..\n"
         "lstat(.., &sb) = 0\n"
         "changed dir to ..\n"
         "resultcode = 0\n"
         "wbuf = \n"
         "getcwd yields resolved = {W}\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 15\n"},
        {"missing directory part", "none/x", ".",
         "Before loop resolved = none/x\n"
         "now resolved = none\n"
         "result of chdir(none) = -1\n"
         "Going to err1..\n"
         "fchdir(fd) completed\n"},
        {"a file as directory part", "f/x", ".",
         "Before loop resolved = f/x\n"
         "now resolved = f\n"
         "result of chdir(f) = -1\n"
         "Going to err1..\n"
         "fchdir(fd) completed\n"},
        {"only the first 45 bytes count", sixty, ".",
         "Before loop resolved = d" + std::string(44, '/') + "\n"
         "now resolved = d\n"
         "result of chdir(d) = 0\n"
         "Dealing with p = \n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/d\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 17\n"},
        {"bytes of any value", "a\tb\x01\xe9\xff", ".",
         "Before loop resolved = a\tb\x01\xe9\xff\n"
         "Dealing with p = a\tb\x01\xe9\xff\n"
         "lstat(a\tb\x01\xe9\xff, &sb) = -1\n"
         "wbuf = a\tb\x01\xe9\xff\n"
         "getcwd yields resolved = {W}\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 21\n"
         "after strcat, resolved = {W}/a\tb\x01\xe9\xff, strlen(resolved) = 21\n"},
        {"top-bit byte first in the last component, a directory", "\xe9t\xe9", ".",
         "Before loop resolved = \xe9t\xe9\n"
         "Dealing with p = \xe9t\xe9\n"
         "lstat(\xe9t\xe9, &sb) = 0\n"
         "changed dir to \xe9t\xe9\n"
         "resultcode = 0\n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/\xe9t\xe9\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 19\n"},
        {"top-bit bytes in the directory part and first in a missing name", "\xe9t\xe9/\xfft", ".",
         "Before loop resolved = \xe9t\xe9/\xfft\n"
         "now resolved = \xe9t\xe9\n"
         "result of chdir(\xe9t\xe9) = 0\n"
         "Dealing with p = \xfft\n"
         "lstat(\xfft, &sb) = -1\n"
         "wbuf = \xfft\n"
         "getcwd yields resolved = {W}/\xe9t\xe9\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 21\n"
         "after strcat, resolved = {W}/\xe9t\xe9/\xfft, strlen(resolved) = 21\n"},
        {"FIFO is appended", "p", ".",
         "Before loop resolved = p\n"
         "Dealing with p = p\n"
         "lstat(p, &sb) = 0\n"
         "wbuf = p\n"
         "getcwd yields resolved = {W}\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 16\n"
         "after strcat, resolved = {W}/p, strlen(resolved) = 16\n"},
        // A socket's type bits share the directory's bit 0x4000.
        {"socket is appended", "s", ".",
         "Before loop resolved = s\n"
         "Dealing with p = s\n"
         "lstat(s, &sb) = 0\n"
         "wbuf = s\n"
         "getcwd yields resolved = {W}\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 16\n"
         "after strcat, resolved = {W}/s, strlen(resolved) = 16\n"},
        {"character device is appended", "/dev/null", ".",
         "Before loop resolved = /dev/null\n"
         "now resolved = /dev\n"
         "result of chdir(/dev) = 0\n"
         "Dealing with p = null\n"
         "lstat(null, &sb) = 0\n"
         "wbuf = null\n"
         "getcwd yields resolved = /dev\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 9\n"
         "after strcat, resolved = /dev/null, strlen(resolved) = 9\n"},
    };
    for (const Case &c : cases)
        expect_run(c);
}

TEST_F(RealpathPlain, AppendsUpTo45Characters)
{
    // From W (14 characters) a name of 30 fills the 45; one of 31 does not fit.
    const std::string fits(30, 'n');
    const std::string over(31, 'n');
    expect_run({"exact fit", fits, ".",
                "Before loop resolved = " + fits + "\n"
                "Dealing with p = " + fits + "\n"
                "lstat(" + fits + ", &sb) = -1\n"
                "wbuf = " + fits + "\n"
                "getcwd yields resolved = {W}\n"
                "rootd = 0\n"
                "strlen(resolved) + strlen(wbuf) + rootd + 1 = 45\n"
                "after strcat, resolved = {W}/" + fits + ", strlen(resolved) = 45\n"});
    expect_run({"one over", over, ".",
                "Before loop resolved = " + over + "\n"
                "Dealing with p = " + over + "\n"
                "lstat(" + over + ", &sb) = -1\n"
                "wbuf = " + over + "\n"
                "getcwd yields resolved = {W}\n"
                "rootd = 0\n"
                "strlen(resolved) + strlen(wbuf) + rootd + 1 = 46\n"
                "resolved path too long!\n"
                "fchdir(fd) completed\n"});
}

TEST_F(RealpathPlain, UnderTheRootAppendsAtMost42Characters)
{
    const std::string fits(42, 'n');
    const std::string over(43, 'n');
    expect_run({"42 below /", fits, "/",
                "Before loop resolved = " + fits + "\n"
                "Dealing with p = " + fits + "\n"
                "lstat(" + fits + ", &sb) = -1\n"
                "wbuf = " + fits + "\n"
                "getcwd yields resolved = /\n"
                "rootd = 1\n"
                "strlen(resolved) + strlen(wbuf) + rootd + 1 = 45\n"
                "after strcat, resolved = /" + fits + ", strlen(resolved) = 43\n"});
    expect_run({"43 below /", over, "/",
                "Before loop resolved = " + over + "\n"
                "Dealing with p = " + over + "\n"
                "lstat(" + over + ", &sb) = -1\n"
                "wbuf = " + over + "\n"
                "getcwd yields resolved = /\n"
                "rootd = 1\n"
                "strlen(resolved) + strlen(wbuf) + rootd + 1 = 46\n"
                "resolved path too long!\n"
                "fchdir(fd) completed\n"});
}

TEST_F(RealpathPlain, CurrentDirectoryNameTooLongForTheBuffer)
{
    // W plus a slash and 32 characters makes 47, past the 45 that fit.
    const std::string deep(32, 'x');
    w.mkdir(deep);
    expect_run({"getcwd fails", "", deep.c_str(),
                "Before loop resolved = \n"
                "Dealing with p = \n"
                "wbuf = \n"
                "getcwd yields resolved = \n"
                "resultcode was 0, going to err1\n"
                "fchdir(fd) completed\n"});
    // One shorter fits exactly.
    const std::string fits(30, 'x');
    w.mkdir(fits);
    expect_run({"getcwd fits", "", fits.c_str(),
                "Before loop resolved = \n"
                "Dealing with p = \n"
                "wbuf = \n"
                "getcwd yields resolved = {W}/" + fits + "\n"
                "rootd = 0\n"
                "strlen(resolved) + strlen(wbuf) + rootd + 1 = 46\n"});
}

TEST_F(RealpathPlain, LinksAreFollowedByTheSystem)
{
    w.symlink("d", "l");
    w.symlink("f", "lf");
    w.symlink("none", "dangling");
    w.symlink("loop", "loop");
    const Case cases[] = {
        {"link to a directory is entered", "l", ".",
         "Before loop resolved = l\n"
         "Dealing with p = l\n"
         "lstat(l, &sb) = 0\n"
         "changed dir to l\n"
         "resultcode = 0\n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/d\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 17\n"},
        {"link to a file is appended as written", "lf", ".",
         "Before loop resolved = lf\n"
         "Dealing with p = lf\n"
         "lstat(lf, &sb) = 0\n"
         "wbuf = lf\n"
         "getcwd yields resolved = {W}\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 17\n"
         "after strcat, resolved = {W}/lf, strlen(resolved) = 17\n"},
        {"dangling link is appended", "dangling", ".",
         "Before loop resolved = dangling\n"
         "Dealing with p = dangling\n"
         "lstat(dangling, &sb) = -1\n"
         "wbuf = dangling\n"
         "getcwd yields resolved = {W}\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 23\n"
         "after strcat, resolved = {W}/dangling, strlen(resolved) = 23\n"},
        {"link in the directory part", "l/sub", ".",
         "Before loop resolved = l/sub\n"
         "now resolved = l\n"
         "result of chdir(l) = 0\n"
         "Dealing with p = sub\n"
         "lstat(sub, &sb) = 0\n"
         "changed dir to sub\n"
         "resultcode = 0\n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/d/sub\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 21\n"},
        {"loop in the directory part", "loop/x", ".",
         "Before loop resolved = loop/x\n"
         "now resolved = loop\n"
         "result of chdir(loop) = -1\n"
         "Going to err1..\n"
         "fchdir(fd) completed\n"},
    };
    for (const Case &c : cases)
        expect_run(c);
}

// On a terminal the C library writes line by line; the bytes are the same.
TEST_F(RealpathPlain, TraceOnATerminal)
{
    expect_run(D_NONE, {}, {.stdout_to = Stdout::TERMINAL});
}

// The start directory then opens as descriptor 0, a valid one.
TEST_F(RealpathPlain, StandardInputClosed)
{
    expect_run(D_NONE, {}, {.stdin_closed = true});
}

TEST(RealpathPlainDriver, WrongArgumentCountStopsAfterTheFirstLine)
{
    const std::vector<std::vector<std::string>> argvs = {{PROGRAM_PATH}, {PROGRAM_PATH, "a", "b"}};
    for (const auto &argv : argvs) {
        RunResult r = run(argv);
        EXPECT_EQ(r.out, "MAXPATHLEN=46\n");
        EXPECT_EQ(r.err, "usage: realpath-plain PATH\n");
        EXPECT_EQ(r.status, 1);
    }
    // The line is written out before the usage line, not at exit.
    RunResult r = run({PROGRAM_PATH}, {.merge_stderr = true});
    EXPECT_EQ(r.out, "MAXPATHLEN=46\nusage: realpath-plain PATH\n");
}

TEST(RealpathPlainDriver, LongArgumentIsCutTo111Characters)
{
    const std::string path(200, 'a');
    RunResult r = run({PROGRAM_PATH, path}, {.cwd = "/"});
    const std::string kept(111, 'a');
    const std::string taken(45, 'a');
    EXPECT_EQ(r.out, "MAXPATHLEN=46\n"
                     "Input path = " + kept + ", strlen(path) = 111\n"
                     "MAXPATHLEN = 46\n"
                     "Before loop resolved = " + taken + "\n"
                     "Dealing with p = " + taken + "\n"
                     "lstat(" + taken + ", &sb) = -1\n"
                     "wbuf = " + taken + "\n"
                     "getcwd yields resolved = /\n"
                     "rootd = 1\n"
                     "strlen(resolved) + strlen(wbuf) + rootd + 1 = 48\n"
                     "resolved path too long!\n"
                     "fchdir(fd) completed\n");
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
class RealpathPlainRetry : public RealpathPlain {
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
        RunResult r = run(identity + std::vector<std::string>{program, c.path}, {.cwd = where(c.cwd)});
        EXPECT_EQ(r.out, driver_lines(c.path) + replace_all(c.trace, "{W}", w.path()));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }

    TempDir bin;
    std::string program;
};

TEST_F(RealpathPlainRetry, RepeatAsUserZeroSucceeds)
{
    const Case cases[] = {
        {"refused directory part, then refused stat", "secret/f", ".",
         "Before loop resolved = secret/f\n"
         "now resolved = secret\n"
         "result of chdir(secret) = -1\n"
         "Dealing with p = f\n"
         "lstat(f, &sb) = -1\n"
         "wbuf = f\n"
         "getcwd yields resolved = {W}/secret\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 23\n"
         "after strcat, resolved = {W}/secret/f, strlen(resolved) = 23\n"},
        {"refused last component", "secret", ".",
         "Before loop resolved = secret\n"
         "Dealing with p = secret\n"
         "lstat(secret, &sb) = 0\n"
         "changed dir to secret\n"
         "resultcode = -1\n"
         "had an access error while chdir'ing to secret\n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/secret\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 22\n"},
        {"unreadable start directory", "", "noread",
         "Before loop resolved = \n"
         "Dealing with p = \n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/noread\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 22\n"},
        {"refused stat, the repeat finds a directory", "secret/pub", ".",
         "Before loop resolved = secret/pub\n"
         "now resolved = secret\n"
         "result of chdir(secret) = -1\n"
         "Dealing with p = pub\n"
         "lstat(pub, &sb) = -1\n"
         "changed dir to pub\n"
         "resultcode = -1\n"
         "had an access error while chdir'ing to pub\n"
         "wbuf = \n"
         "getcwd yields resolved = {W}/secret/pub\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 26\n"},
        // The repeated open leaves EACCES behind: the next call must not be
        // taken as refused.
        {"unreadable start directory, then a directory part", "sub/none", "noread",
         "Before loop resolved = sub/none\n"
         "now resolved = sub\n"
         "result of chdir(sub) = 0\n"
         "Dealing with p = none\n"
         "lstat(none, &sb) = -1\n"
         "wbuf = none\n"
         "getcwd yields resolved = {W}/noread/sub\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 30\n"
         "after strcat, resolved = {W}/noread/sub/none, strlen(resolved) = 30\n"},
    };
    for (const Case &c : cases)
        expect_as(as_nobody_may_return(), c);
}

TEST_F(RealpathPlainRetry, RepeatRefusedAgain)
{
    const Case cases[] = {
        {"refused directory part", "secret/f", ".",
         "Before loop resolved = secret/f\n"
         "now resolved = secret\n"
         "result of chdir(secret) = -1\n"
         "Going to err1..\n"
         "fchdir(fd) completed\n"},
        {"refused last component", "secret", ".",
         "Before loop resolved = secret\n"
         "Dealing with p = secret\n"
         "lstat(secret, &sb) = 0\n"
         "changed dir to secret\n"
         "resultcode = -1\n"
         "had an access error while chdir'ing to secret\n"
         "resultcode = -1 in S_ISDIR\n"
         "fchdir(fd) completed\n"},
        {"unreadable start directory prints nothing", "", "noread", ""},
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
TEST_F(RealpathPlainRetry, CapabilityAloneServesTheFirstRepeatOnly)
{
    if (const std::string why = setuid_capability_unavailable(); !why.empty())
        SKIP_TEST(why);
    w.mkdir("secret/inner", 0700);
    w.mkdir("other", 0700);
    ASSERT_EQ(chown((w / "other").c_str(), 1000, 1000), 0) << strerror(errno);
    const Case with_capability = {"capability alone", "secret/inner", ".",
                                  "Before loop resolved = secret/inner\n"
                                  "now resolved = secret\n"
                                  "result of chdir(secret) = -1\n"
                                  "Dealing with p = inner\n"
                                  "lstat(inner, &sb) = -1\n"
                                  "wbuf = inner\n"
                                  "getcwd yields resolved = {W}/secret\n"
                                  "rootd = 0\n"
                                  "strlen(resolved) + strlen(wbuf) + rootd + 1 = 27\n"
                                  "after strcat, resolved = {W}/secret/inner, strlen(resolved) = 27\n"};
    const Case real_user_zero = {"real user 0", "secret/inner", ".",
                                 "Before loop resolved = secret/inner\n"
                                 "now resolved = secret\n"
                                 "result of chdir(secret) = -1\n"
                                 "Dealing with p = inner\n"
                                 "lstat(inner, &sb) = -1\n"
                                 "changed dir to inner\n"
                                 "resultcode = -1\n"
                                 "had an access error while chdir'ing to inner\n"
                                 "wbuf = \n"
                                 "getcwd yields resolved = {W}/secret/inner\n"
                                 "rootd = 0\n"
                                 "strlen(resolved) + strlen(wbuf) + rootd + 1 = 28\n"};
    const Case other_user = {"directory of another user, refused again", "other/f", ".",
                             "Before loop resolved = other/f\n"
                             "now resolved = other\n"
                             "result of chdir(other) = -1\n"
                             "Going to err1..\n"
                             "fchdir(fd) completed\n"};
    expect_as(as_nobody_with_setuid_capability(), with_capability);
    expect_as(as_nobody_with_setuid_capability(), other_user);
    expect_as(as_nobody_may_return(), real_user_zero);
}

}  // namespace
