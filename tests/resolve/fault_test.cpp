// The resolver programs with one C library call made to misbehave by the
// fault-injection library, and signals raised in the middle of a retry.

#include "driver_lines.h"
#include "process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

using namespace testing_support;

namespace {

const std::string PLAIN = REALPATH_PLAIN;
const std::string FOLLOW = REALPATH_FOLLOW;
const std::string FAULTS = FAULT_LIBRARY;

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.mkdir("d");
        w.symlink("d", "l");
        w.mkdir("secret", 0700);
        w.file("secret/f");
    }

    // Runs program with the fault, as effective user 65534 where as_nobody
    // says so. LeakSanitizer cannot run once the users differ.
    RunResult run_with(const std::string &fault, bool as_nobody, const std::string &program,
                       const std::string &path, std::vector<int> blocked = {})
    {
        std::vector<std::string> env = {"LD_PRELOAD=" + FAULTS, "PATHTRACE_FAULT=" + fault};
        env.push_back(as_nobody ? "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"
                                : "ASAN_OPTIONS=verify_asan_link_order=0");
        if (as_nobody)
            env.push_back("PATHTRACE_EUID=65534");
        return run({program, path},
                   {.cwd = w.path(), .env = env, .blocked = blocked});
    }

    // What the library reports at a normal exit; no descriptor may be left.
    std::string at_exit(const std::string &cwd, bool usr1_blocked) const
    {
        return "fault: cwd at exit " + cwd + "\n"
               "fault: SIGUSR1 blocked at exit: " + (usr1_blocked ? "yes" : "no") + "\n"
               "fault: descriptors open at exit: none\n";
    }

    std::string secret_f_resolved() const
    {
        return driver_lines("secret/f") +
               "Before loop resolved = secret/f\n"
               "now resolved = secret\n"
               "result of chdir(secret) = -1\n"
               "Dealing with p = f\n"
               "lstat(f, &sb) = -1\n"
               "wbuf = f\n"
               "getcwd yields resolved = " + w.path() + "/secret\n"
               "rootd = 0\n"
               "strlen(resolved) + strlen(wbuf) + rootd + 1 = 23\n"
               "after strcat, resolved = " + w.path() + "/secret/f, strlen(resolved) = 23\n";
    }

    TempDir w;
};

class IdentityFaults : public Faults {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root";
        Faults::SetUp();
    }
};

TEST_F(IdentityFaults, FailedReturnFromUserZeroStopsAtOnce)
{
    for (const std::string &program : {PLAIN, FOLLOW}) {
        SCOPED_TRACE(program);
        RunResult r = run_with("seteuid-return", true, program, "secret/f");
        // No file-system call follows, and no exit handler runs as user 0.
        EXPECT_EQ(r.err, program.substr(program.rfind('/') + 1) +
                             ": cannot return to the saved effective user: Operation not permitted\n");
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(IdentityFaults, RefusedSwitchToUserZeroRepeatsUnprivileged)
{
    RunResult r = run_with("seteuid-root", true, PLAIN, "secret/f");
    EXPECT_EQ(r.out, driver_lines("secret/f") +
                         "Before loop resolved = secret/f\n"
                         "now resolved = secret\n"
                         "result of chdir(secret) = -1\n"
                         "Going to err1..\n"
                         "fchdir(fd) completed\n");
    // The failure was EACCES, so the return is repeated, as the same user.
    EXPECT_EQ(r.err, "fault: fchdir as user 65534\n"
                     "fault: fchdir as user 65534\n" +
                         at_exit(w.path(), false));
    EXPECT_EQ(r.status, 0);
}

TEST_F(IdentityFaults, FailedDeferralLeavesTheCallersMask)
{
    RunResult r = run_with("sigprocmask", true, PLAIN, "secret/f", {SIGUSR1});
    EXPECT_EQ(r.out, secret_f_resolved());
    EXPECT_EQ(r.err, "fault: sigprocmask failed\n"
                     "fault: sigprocmask failed\n"
                     "fault: fchdir as user 65534\n" +
                         at_exit(w.path(), true));
    EXPECT_EQ(r.status, 0);
}

TEST_F(IdentityFaults, SignalDuringTheRepeatWaitsForTheReturn)
{
    RunResult r = run_with("raise:" + std::to_string(SIGINT), true, PLAIN,
                           "secret/f");
    EXPECT_EQ(r.err, "fault: raised 2 as user 0\n"
                     "fault: euid back to 65534\n");
    EXPECT_EQ(r.status, 128 + SIGINT);
}

TEST_F(IdentityFaults, SignalSixtyFourIsNotDeferred)
{
    RunResult r = run_with("raise:64", true, PLAIN, "secret/f");
    EXPECT_EQ(r.err, "fault: raised 64 as user 0\n");
    EXPECT_EQ(r.status, 128 + 64);
}

TEST_F(IdentityFaults, SignalBlockedBeforeStaysBlocked)
{
    RunResult r = run_with("raise:" + std::to_string(SIGUSR1), true, PLAIN,
                           "secret/f", {SIGUSR1});
    EXPECT_EQ(r.out, secret_f_resolved());
    EXPECT_EQ(r.err, "fault: raised 10 as user 0\n"
                     "fault: euid back to 65534\n"
                     "fault: euid back to 65534\n"
                     "fault: fchdir as user 65534\n" +
                         at_exit(w.path(), true));
    EXPECT_EQ(r.status, 0);
}

TEST_F(Faults, NoMemoryForALinkCopy)
{
    RunResult r = run_with("calloc", false, FOLLOW, "l");
    EXPECT_EQ(r.out, driver_lines("l") +
                         "q inside LOOP = (null)\n"
                         "trying to lstat l\n"
                         "Resultcode = 0\n"
                         "errno=0\n"
                         "sb.st_mode=41471\n"
                         "islnk\n");
    EXPECT_EQ(r.err, "fault: fchdir as user " + std::to_string(geteuid()) + "\n" + at_exit(w.path(), false));
    EXPECT_EQ(r.status, 0);
}

TEST_F(Faults, FailedFinalReturnLeavesTheDirectory)
{
    RunResult r = run_with("fchdir:EIO", false, PLAIN, "d");
    EXPECT_EQ(r.out, driver_lines("d") +
                         "Before loop resolved = d\n"
                         "Dealing with p = d\n"
                         "lstat(d, &sb) = 0\n"
                         "changed dir to d\n"
                         "resultcode = 0\n"
                         "wbuf = \n"
                         "getcwd yields resolved = " + w.path() + "/d\n"
                         "rootd = 0\n"
                         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 17\n");
    EXPECT_EQ(r.err, "fault: fchdir as user " + std::to_string(geteuid()) + "\n" + at_exit(w / "d", false));
    EXPECT_EQ(r.status, 0);
}

}  // namespace
