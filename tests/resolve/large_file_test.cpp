// Both resolvers on files whose size or time does not fit 32 bits: a
// program of any word size traces them exactly as a 64-bit one does.

#include "driver_lines.h"
#include "follow_lines.h"
#include "large_files.h"
#include "plain_lines.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;

namespace {

const std::string PLAIN = REALPATH_PLAIN;
const std::string FOLLOW = REALPATH_FOLLOW;

std::string plain_trace(const std::string &dir, const std::string &name)
{
    return driver_lines(name) + plain::copied(name) + plain::appends(name, 0, dir);
}

std::string follow_trace(const std::string &dir, const std::string &name)
{
    return driver_lines(name) + follow::pass() + follow::examined(name) + follow::mode(33188, "isreg") +
           follow::join(dir, name);
}

TEST(LargeFiles, BothResolversTraceFilesPast32Bits)
{
    TempDir w;
    make_big(w / "big");
    make_late(w / "late");
    for (const char *name : {"big", "late"}) {
        SCOPED_TRACE(name);
        RunResult plain = run({PLAIN, name}, {.cwd = w.path()});
        EXPECT_EQ(plain_trace(w.path(), name), plain.out);
        EXPECT_EQ(0, plain.status);
        RunResult follow = run({FOLLOW, name}, {.cwd = w.path()});
        EXPECT_EQ(follow_trace(w.path(), name), follow.out);
        EXPECT_EQ(0, follow.status);
    }
}

}  // namespace
