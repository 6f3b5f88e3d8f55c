// The fault library's report at exit, from a program that leaves behind
// each thing that it names: run() compares the identity line, the test the
// rest.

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
    return run(argv, {.cwd = cwd,
                      .env = {"LD_PRELOAD=" FAULT_LIBRARY, "PATHTRACE_FAULT=none",
                              "PATHTRACE_FAULT_PROGRAM=fault_report_probe",
                              "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"},
                      .blocked = blocked,
                      .identity_at_exit = identity_at_exit});
}

void expect_report(const Case &c)
{
    SCOPED_TRACE(c.name);
    TempDir w;
    RunResult r = run_probe(c.leaves, w.path(), c.blocked, c.identity);
    EXPECT_EQ(r.err, "fault: cwd at exit " + w.path() + "\n"
                     "fault: descriptors open at exit:" + c.descriptors + "\n");
    EXPECT_EQ(r.status, 0);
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

TEST(FaultLibraryReportAsRoot, NamesAChangedIdentity)
{
    if (const std::string why = needs_root("changing the probe's users and groups"); !why.empty())
        SKIP_TEST(why);
    expect_report({"users and groups changed", {"identity"}, {}, "ruid=1001 euid=1002 rgid=1003 egid=1004 blocked=none",
                   " none"});
}

// run() fails a test whose program ends as another identity than its
// caller's, or makes no report at exit where it should.
TEST(FaultLibraryReport, RunFailsOnAnIdentityLeftChanged)
{
    TempDir w;
    EXPECT_NONFATAL_FAILURE(run_probe({"signal"}, w.path(), {}), "the identity that the program ended with");
    EXPECT_FATAL_FAILURE(run_probe({"_exit"}, "/", {}), "the identity at exit, once");
}

}  // namespace
