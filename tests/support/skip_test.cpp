// SKIP_TEST: a skip with its reason, which fails the test where CI=true.
// The sample runs in a process of its own, with and without CI=true.

#include "process_state.h"
#include "replace_all.h"
#include "run_program.h"
#include "skip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr char SAMPLE_WANTED[] = "PATHTRACE_SKIP_SAMPLE";

// Registered only in the runs that ask for it.
const bool sample_registered = [] {
    if (getenv(SAMPLE_WANTED) == nullptr)
        return false;
    ::testing::RegisterTest("SkipSample", "Skips", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test * {
                                struct Skips : ::testing::Test {
                                    void TestBody() override { SKIP_TEST("no frobnicator here"); }
                                };
                                return new Skips;
                            });
    return true;
}();

// The sample's output as this test may show it: CTest takes a test whose
// output holds GoogleTest's skip line for a skipped one, so a failure that
// quoted the sample's skip would pass as a skip. What the test looks for is
// written in this form too, so that no message of it can carry the line.
std::string showable(const std::string &out)
{
    return replace_all(out, "[  SKIPPED ]", "[  skipped ]");
}

TEST(SkipTest, SkipsWithItsReasonAndFailsInCi)
{
    struct Case {
        const char *ci;
        int status;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"", 0, {"no frobnicator here", "[  skipped ] SkipSample.Skips"}},
        {"false", 0, {"no frobnicator here", "[  skipped ] SkipSample.Skips"}},
        {"1", 0, {"[  skipped ] SkipSample.Skips"}},
        {"true", 1,
         {"no frobnicator here (CI=true: a test that would skip fails)", "[  FAILED  ] SkipSample.Skips"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("CI=") + c.ci);
        // Set in every run: this test itself may run where CI=true.
        std::vector<std::string> env = {std::string(SAMPLE_WANTED) + "=1", std::string("CI=") + c.ci};
        RunResult r = run({this_program(), "--gtest_filter=SkipSample.*"}, {.env = env, .merge_stderr = true});
        EXPECT_EQ(c.status, r.status) << showable(r.out);
        for (const std::string &text : c.shown)
            EXPECT_NE(showable(r.out).find(text), std::string::npos) << "no " << text << " in\n" << showable(r.out);
    }
}

}  // namespace
