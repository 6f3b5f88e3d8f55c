// The tests' main: a diff of two values reads as the shell checks' do,
// expected first, actual second. The sample runs in a process of its own.

#include "process_state.h"
#include "replace_all.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace testing_support;

namespace {

constexpr char SAMPLE_WANTED[] = "PATHTRACE_DIFF_SAMPLE";

// Registered only in the runs that ask for it.
const bool sample_registered = [] {
    if (getenv(SAMPLE_WANTED) == nullptr)
        return false;
    ::testing::RegisterTest("DiffSample", "Differs", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test * {
                                struct Differs : ::testing::Test {
                                    void TestBody() override
                                    {
                                        const std::string actual = "same\ngot";
                                        EXPECT_EQ(actual, "same\nwanted\nalso wanted") << "after the diff";
                                    }
                                };
                                return new Differs;
                            });
    return true;
}();

TEST(TestMain, DiffReadsExpectedThenActual)
{
    RunResult r = run({this_program(), "--gtest_filter=DiffSample.*"},
                      {.env = {std::string(SAMPLE_WANTED) + "=1"}, .merge_stderr = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("With diff:\n"
                         "--- expected\n"
                         "+++ actual\n"
                         "@@ -1,3 +1,2 @@\n"
                         " same\n"
                         "-wanted\n"
                         "-also wanted\n"
                         "+got\n"
                         "\n"
                         "after the diff\n"),
              std::string::npos)
        << replace_all(r.out, "With diff:", "With diff (which this test's own failure would turn round):");
}

}  // namespace
