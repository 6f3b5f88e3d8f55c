// tTflag before any tTsetup: a binary of its own, so that no other test can
// have installed a vector first.

#include "index_lines.h"
#include "stdout_capture.h"
#include "trace_flags.h"

#include <gtest/gtest.h>

using testing_support::stdout_of;

TEST(TraceFlagsUnset, ParsesNothingBeforeSetup)
{
    EXPECT_EQ("", stdout_of([] { tTflag("0-99.1"); }));
    EXPECT_EQ("", stdout_of([] { tTflag(""); }));
}
