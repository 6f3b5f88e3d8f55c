// Linked into every test program (pathtrace_test). With PATHTRACE_MEMCHECK
// set, a run in which valgrind checked nothing fails, and a passing run ends
// with the line that its memcheck entry requires: an entry whose variable
// never arrived, or a program started without valgrind, cannot pass unseen.
#include "run_program.h"

#include <gtest/gtest.h>
#include <valgrind/valgrind.h>

#include <cstdio>
#include <cstdlib>

namespace {

class MemcheckVerdict : public testing::Environment {
public:
    void TearDown() override
    {
        if (getenv("PATHTRACE_MEMCHECK") == nullptr)
            return;
        // Under the unit route the test program runs under valgrind itself,
        // whose exit status gives the verdict.
        if (RUNNING_ON_VALGRIND != 0)
            return;
        int runs = testing_support::memcheck_runs();
        // A test that skipped ran nothing: its entry reads as skipped.
        const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
        if (runs == 0 && unit.skipped_test_count() > 0 && unit.successful_test_count() == 0 &&
            unit.failed_test_count() == 0)
            return;
        if (runs == 0) {
            ADD_FAILURE() << "memcheck: PATHTRACE_MEMCHECK is set, but valgrind ran neither this "
                             "test program nor any program it started";
            return;
        }
        if (unit.Passed()) {
            printf("memcheck: %d runs under valgrind, no finding\n", runs);
            fflush(stdout);
        }
    }
};

[[maybe_unused]] testing::Environment *const verdict =
    testing::AddGlobalTestEnvironment(new MemcheckVerdict);

}  // namespace
