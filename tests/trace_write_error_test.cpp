// A failed write of the trace, as trace_flush reports it at the end of a
// run. The same cases run against the trace of each room: the build
// compiles this source once per room, where "trace.h" is that room's own
// and TRACE_ROOM names the test suite.

#include "process.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using namespace testing_support;

namespace {

enum class Output { FULL, SEALED, CLOSED };

// A descriptor whose writes fail: ENOSPC on the full device, EPERM on a
// memory file sealed against writing.
int open_failing(Output output)
{
    if (output == Output::FULL)
        return open("/dev/full", O_WRONLY);
    int fd = memfd_create("trace", MFD_ALLOW_SEALING);
    if (fd >= 0 && fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Traces one line on each output in turn, then returns the errno that
// trace_flush reports (0 when it reports none), or 100 when the outputs
// could not be set up. The first error is kept for the life of the
// process, so each run has a child of its own.
int flush_error(bool unbuffered, const std::vector<Output> &outputs)
{
    return in_child([&] {
        if (setvbuf(stdout, nullptr, unbuffered ? _IONBF : _IOFBF, BUFSIZ) != 0)
            return 100;
        for (Output output : outputs) {
            if (output == Output::CLOSED) {
                close(STDOUT_FILENO);
            } else {
                int fd = open_failing(output);
                if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
                    return 100;
                if (fd != STDOUT_FILENO)
                    close(fd);
            }
            trace("a line of %d\n", 12);
        }
        return trace_flush() == 0 ? 0 : errno;
    });
}

TEST(TRACE_ROOM, TheFirstFailureIsNamed)
{
    const struct {
        const char *name;
        bool unbuffered;
        std::vector<Output> outputs;
        int error;
    } cases[] = {
        // Unbuffered, the line itself fails and the final flush has nothing
        // left to write.
        {"unbuffered on a full device", true, {Output::FULL}, ENOSPC},
        {"unbuffered on a sealed file", true, {Output::SEALED}, EPERM},
        {"buffered on a sealed file", false, {Output::SEALED}, EPERM},
        {"closed, then a full device", true, {Output::CLOSED, Output::FULL}, EBADF},
    };
    for (const auto &c : cases) {
        int error = flush_error(c.unbuffered, c.outputs);
        EXPECT_EQ(error, c.error) << c.name << ": " << strerror(error);
    }
}

}  // namespace
