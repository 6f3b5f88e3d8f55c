// leave_user_zero when the way back fails: the process ends with status 2
// after one line on standard error, written whole in a single write.

#include "privileged_retry.h"
#include "resolver_testing.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <string>

namespace {

const std::string PREFIX = EDITION_PROGRAM ": cannot return to the saved effective user: ";

TEST(LeaveUserZeroDeathTest, FailedReturnStopsWithOneLine)
{
    // Forked, not run again: the count of writes lies in memory that the
    // child shares with this process.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string long_reason(300, 'r');
    const struct {
        const char *name;
        int error;
        const char *reason;  // what strerror gives; null: the C library's
        ::testing::Matcher<const std::string &> line;
    } cases[] = {
        {"EPERM", EPERM, nullptr, PREFIX + "Operation not permitted\n"},
        {"EINVAL", EINVAL, nullptr, PREFIX + "Invalid argument\n"},
        // Cut to the line's capacity, the newline kept.
        {"a long reason", EPERM, long_reason.c_str(), ::testing::MatchesRegex(PREFIX + "r{1,200}\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        count_stderr_writes();
        EXPECT_EXIT(
            {
                fail_next_seteuid(c.error);
                if (c.reason != nullptr)
                    next_strerror_text(c.reason);
                leave_user_zero(geteuid());
            },
            ::testing::ExitedWithCode(2), c.line);
        EXPECT_EQ(1, stderr_writes());
    }
}

}  // namespace
