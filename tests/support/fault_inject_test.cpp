// The fault library's report at exit, from a program that leaves behind
// each thing that it names: run_keeping_identity compares the identity
// line, the test the rest. And that comparison's own faults.

#include "identity_at_exit.h"
#include "run_program.h"
#include "skip.h"
#include "temp_dir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

struct Case {
    const char *name;
    std::vector<std::string> leaves;  // the probe's arguments
    std::vector<int> blocked;         // by the caller
    std::string identity;             // at exit
    std::string descriptors;          // open at exit
};

// The probe, with the library preloaded.
RunResult run_probe(const std::vector<std::string> &leaves, const std::string &cwd, const std::vector<int> &blocked,
                    const std::string &identity_at_exit = "")
{
    std::vector<std::string> argv = {PROBE};
    argv.insert(argv.end(), leaves.begin(), leaves.end());
    return run_keeping_identity(argv,
                                {.cwd = cwd,
                                 .env = {"LD_PRELOAD=" FAULT_LIBRARY, "PATHTRACE_FAULT=none",
                                         "PATHTRACE_FAULT_PROGRAM=fault_report_probe",
                                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"},
                                 .blocked = blocked},
                                {.expected = identity_at_exit});
}

void expect_report(const Case &c)
{
    SCOPED_TRACE(c.name);
    TempDir w;
    RunResult r = run_probe(c.leaves, w.path(), c.blocked, c.identity);
    EXPECT_EQ("fault: cwd at exit " + w.path() + "\n"
                     "fault: descriptors open at exit:" + c.descriptors + "\n", r.err);
    EXPECT_EQ(0, r.status);
}

// This process's users and groups, with the signals given (their numbers
// differ between architectures).
std::string own_identity(std::vector<int> blocked)
{
    std::sort(blocked.begin(), blocked.end());
    std::string list;
    for (int signo : blocked)
        list += (list.empty() ? "" : ",") + std::to_string(signo);
    return "ruid=" + std::to_string(getuid()) + " euid=" + std::to_string(geteuid()) +
           " rgid=" + std::to_string(getgid()) + " egid=" + std::to_string(getegid()) +
           " blocked=" + (list.empty() ? "none" : list);
}

// The last signal that this process can block and see blocked: 64, but
// under an emulator that keeps the last ones for itself (qemu-user).
int last_blockable_signal()
{
    for (int signo = 64; signo > 1; --signo) {
        sigset_t set, old, now;
        sigemptyset(&set);
        sigaddset(&set, signo);
        if (sigprocmask(SIG_BLOCK, &set, &old) != 0)
            continue;
        sigprocmask(SIG_SETMASK, &old, &now);
        if (sigismember(&now, signo) == 1)
            return signo;
    }
    return 1;
}

TEST(FaultLibraryReport, NamesOpenDescriptorsAndBlockedSignals)
{
    const int last = last_blockable_signal();
    EXPECT_GE(last, SIGRTMIN) << "the probe finds no real-time signal that it can block";
    const Case cases[] = {
        {"nothing left behind", {}, {}, own_identity({}), " none"},
        {"the caller's signals kept, the first and the last", {}, {SIGHUP, SIGUSR1, SIGTERM, last},
         own_identity({SIGHUP, SIGUSR1, SIGTERM, last}), " none"},
        {"descriptors and a signal left", {"descriptors", "signal"}, {SIGUSR1}, own_identity({SIGUSR1, SIGUSR2}),
         " 3 9"},
    };
    for (const Case &c : cases)
        expect_report(c);
}

TEST(FaultLibraryReport, NamesAChangedIdentity)
{
    if (geteuid() != 0)
        SKIP_TEST(needs_root("changing the probe's users and groups"));
    expect_report({"users and groups changed", {"identity"}, {}, "ruid=1001 euid=1002 rgid=1003 egid=1004 blocked=none",
                   " none"});
}

// run_keeping_identity fails a test whose program ends as another identity
// than its caller's, or makes no report at exit where it should.
TEST(FaultLibraryReport, RunFailsOnAnIdentityLeftChanged)
{
    TempDir w;
    EXPECT_NONFATAL_FAILURE(run_probe({"signal"}, w.path(), {}), "the identity that the program ended with");
    EXPECT_FATAL_FAILURE(run_probe({"_exit"}, "/", {}), "the identity at exit, once");
}

TEST(FaultLibraryReport, RunFailsOnAChangedUserOrGroup)
{
    if (geteuid() != 0)
        SKIP_TEST(needs_root("changing the probe's users and groups"));
    TempDir w;
    EXPECT_NONFATAL_FAILURE(run_probe({"identity"}, w.path(), {}), "the identity that the program ended with");
}

// Each way a run can end with another identity than the one expected, one
// field at a time, and at any exit status but a signal's; and the lines
// that must not be there, or be there once.
TEST(IdentityAtExit, EveryFieldOfTheWholeLineIsCompared)
{
    const std::string expected = "ruid=0 euid=65534 rgid=0 egid=65534 blocked=10";
    const struct {
        const char *name;
        std::string reported;  // what the program printed
        bool ended_at_once;
        bool fails;
    } cases[] = {
        {"the identity expected", "fault: identity " + expected + "\n", false, false},
        {"a changed real user", "fault: identity ruid=1 euid=65534 rgid=0 egid=65534 blocked=10\n", false, true},
        {"a changed effective user", "fault: identity ruid=0 euid=0 rgid=0 egid=65534 blocked=10\n", false, true},
        {"a changed real group", "fault: identity ruid=0 euid=65534 rgid=1 egid=65534 blocked=10\n", false, true},
        {"a changed effective group", "fault: identity ruid=0 euid=65534 rgid=0 egid=0 blocked=10\n", false, true},
        {"a signal left blocked", "fault: identity ruid=0 euid=65534 rgid=0 egid=65534 blocked=10,12\n", false,
         true},
        {"a longer line", "fault: identity " + expected + " more\n", false, true},
        {"no line", "", false, true},
        {"two lines", "fault: identity " + expected + "\nfault: identity " + expected + "\n", false, true},
        {"a line where the run ended at once", "fault: identity " + expected + "\n", true, true},
        {"no line where the run ended at once", "", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "before\n" + c.reported + "after\n";
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            check_identity_at_exit(text, expected, c.ended_at_once);
        }
        EXPECT_EQ(c.fails, failures.size() > 0) << "whether the check failed";
        EXPECT_EQ("before\nafter\n", text) << "the identity lines taken out";
    }
}

// A run that ends with a status of failure is compared too.
TEST(FaultLibraryReport, RunFailsOnAnIdentityChangedByAFailedRun)
{
    TempDir w;
    RunResult r;
    EXPECT_NONFATAL_FAILURE(r = run_probe({"signal", "fail"}, w.path(), {}),
                            "the identity that the program ended with");
    EXPECT_EQ(1, r.status);
}

}  // namespace
