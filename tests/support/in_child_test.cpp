// in_child: what goes wrong in the child fails the test that forked it.
// Each sample runs in a process of its own and its output is read: an
// interception of failures in this process would be inherited by the child
// and hide what the child reports.

#include "in_child.h"
#include "process_state.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// The samples, registered only in the runs that ask for them.
class Sample : public ::testing::Test {
public:
    explicit Sample(std::function<void()> body) : body_(std::move(body)) {}
    void TestBody() override { body_(); }

private:
    std::function<void()> body_;
};

const std::pair<const char *, std::function<void()>> SAMPLES[] = {
    {"FailedExpect",
     [] {
         in_child([] {
             EXPECT_EQ(3, 1 + 1) << "child arithmetic";
             return 0;
         });
     }},
    {"FatalThenNonFatal",
     [] {
         in_child([] {
             [] { ASSERT_TRUE(false) << "first of two"; }();
             ADD_FAILURE_AT("somewhere.cpp", 42) << "second of two";
             return 0;
         });
     }},
    {"ExitsNonZero", [] { in_child([] { return 3; }); }},
    {"KilledBySignal",
     [] {
         in_child([] {
             raise(SIGKILL);
             return 0;
         });
     }},
    {"Passes", [] { EXPECT_EQ(0, in_child([] { return 0; })); }},
};

constexpr char SAMPLES_WANTED[] = "PATHTRACE_IN_CHILD_SAMPLES";

const bool samples_registered = [] {
    if (getenv(SAMPLES_WANTED) == nullptr)
        return false;
    for (const auto &[name, body] : SAMPLES)
        ::testing::RegisterTest("InChildSample", name, nullptr, nullptr, __FILE__, __LINE__,
                                [body = body]() -> ::testing::Test * { return new Sample(body); });
    return true;
}();

TEST(InChild, ReportsWhatWentWrongInTheChild)
{
    struct Case {
        const char *sample;
        int status;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"FailedExpect", 1, {"in_child_test.cpp:", "in the child process", "child arithmetic"}},
        {"FatalThenNonFatal", 1, {"first of two", "somewhere.cpp:42: Failure", "second of two"}},
        {"ExitsNonZero", 1, {"exited with status 3"}},
        {"KilledBySignal", 1, {"ended by signal 9"}},
        {"Passes", 0, {"[  PASSED  ] 1 test."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        RunResult r = run({this_program(), std::string("--gtest_filter=InChildSample.") + c.sample},
                          {.env = {std::string(SAMPLES_WANTED) + "=1"}, .merge_stderr = true});
        EXPECT_EQ(c.status, r.status) << r.out;
        for (const std::string &text : c.shown)
            EXPECT_NE(r.out.find(text), std::string::npos) << "no " << text << " in\n" << r.out;
    }
}

}  // namespace
