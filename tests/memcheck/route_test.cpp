// The plants as the memcheck routes meet them. Each test but the
// FailsWithoutFinding ones passes where nothing checks memory; the entries
// in CMakeLists.txt run them where something does, and expect the finding,
// or the failure.
#include "in_child.h"
#include "plants.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using testing_support::in_child;
using testing_support::run;

// The end-to-end route: a program of the build run by run().
static void expect_quiet_success(const std::vector<std::string> &argv,
                                 const testing_support::RunOptions &options = {})
{
    testing_support::RunResult result = run(argv, options);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.out);
}

TEST(PlantedRun, Leak) { expect_quiet_success({PLANTED, "leak"}); }

TEST(PlantedRun, UninitialisedBranch) { expect_quiet_success({PLANTED, "uninitialised"}); }

TEST(PlantedRun, OpenDescriptor) { expect_quiet_success({PLANTED, "descriptor"}); }

TEST(PlantedRun, Clean) { expect_quiet_success({PLANTED, "clean"}); }

// A clean run under valgrind, then a failure that is no memory fault.
TEST(PlantedRun, FailsWithoutFinding)
{
    expect_quiet_success({PLANTED, "clean"});
    ADD_FAILURE() << "planted failure";
}

// valgrind not on the PATH that the program is started with.
TEST(PlantedRun, NoValgrindOnThePath)
{
    testing_support::TempDir empty;
    expect_quiet_success({PLANTED, "clean"}, {.env = {"PATH=" + empty.path()}});
}

// The unit route: the test program itself under valgrind.
TEST(PlantedInProcess, Leak) { plant_leak(); }

TEST(PlantedInProcess, UninitialisedBranch) { plant_uninitialised_branch(); }

TEST(PlantedInProcess, OpenDescriptor) { plant_open_descriptor(); }

TEST(PlantedInProcess, FailsWithoutFinding) { ADD_FAILURE() << "planted failure"; }

// A child that ends well: its log, valgrind's of a process forked under it,
// holds what the child inherited.
TEST(PlantedInProcess, CleanChild) { EXPECT_EQ(0, in_child([] { return 0; })); }
