// trace-flags with the fault-injection library preloaded.

#include "index_lines.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

using namespace testing_support;

namespace {

// Each parsed -d makes standard output unbuffered. A pipe buffers it fully
// until then, so the lines of the first -d are still pending at that call
// unless they were written out before it.
TEST(TraceFlagsFaults, NothingPendingWhenStandardOutputIsMadeUnbuffered)
{
    TempDir w;
    RunResult r = run({TRACE_FLAGS, "-d", "1,2", "-d", "5"},
                      {.cwd = w.path(),
                       .env = {"LD_PRELOAD=" FAULT_LIBRARY, "PATHTRACE_FAULT=setbuf-pending",
                               "PATHTRACE_FAULT_PROGRAM=trace-flags",
                               "ASAN_OPTIONS=verify_asan_link_order=0"}});
    EXPECT_EQ(index_lines({1, 2, 5}), r.out);
    EXPECT_EQ("fault: setbuf on stdout with 0 bytes pending\n"
                     "fault: setbuf on stdout with 0 bytes pending\n"
                     "fault: cwd at exit " + w.path() + "\n"
                     "fault: descriptors open at exit: none\n", r.err);
    EXPECT_EQ(0, r.status);
}

}  // namespace
