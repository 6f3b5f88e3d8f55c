// The fault library's report at exit, from a program that leaves behind
// each thing that it names: run() compares the identity line, the test the
// rest.

#include "run_program.h"
#include "skip.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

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

void expect_report(const Case &c)
{
    SCOPED_TRACE(c.name);
    TempDir w;
    std::vector<std::string> argv = {PROBE};
    argv.insert(argv.end(), c.leaves.begin(), c.leaves.end());
    RunResult r = run(argv, {.cwd = w.path(),
                             .env = {"LD_PRELOAD=" FAULT_LIBRARY, "PATHTRACE_FAULT=none",
                                     "PATHTRACE_FAULT_PROGRAM=fault_report_probe",
                                     "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"},
                             .blocked = c.blocked,
                             .identity_at_exit = c.identity});
    EXPECT_EQ(r.err, "fault: cwd at exit " + w.path() + "\n"
                     "fault: descriptors open at exit:" + c.descriptors + "\n");
    EXPECT_EQ(r.status, 0);
}

// This process's users and groups, with the signals given.
std::string own_identity(const std::string &blocked)
{
    return "ruid=" + std::to_string(getuid()) + " euid=" + std::to_string(geteuid()) +
           " rgid=" + std::to_string(getgid()) + " egid=" + std::to_string(getegid()) + " blocked=" + blocked;
}

TEST(FaultLibraryReport, NamesOpenDescriptorsAndBlockedSignals)
{
    const Case cases[] = {
        {"nothing left behind", {}, {}, own_identity("none"), " none"},
        {"the caller's signal kept", {}, {SIGUSR1, SIGTERM}, own_identity("10,15"), " none"},
        {"descriptors and a signal left", {"descriptors", "signal"}, {SIGUSR1}, own_identity("10,12"), " 3 9"},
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

}  // namespace
