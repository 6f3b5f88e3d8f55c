// A failed write of the trace, as trace_flush reports it at the end of a
// run. The same cases run against the trace of each subsystem: the build
// compiles this source once per subsystem, where "trace.h" is that
// subsystem's own and TRACE_SUBSYSTEM names the test suite.

#include "in_child.h"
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

// What a case does in turn. FULL, SEALED and CLOSED put an output under
// stdout and trace a line there (CLOSED one whose writes fail as a closed
// descriptor's do). NOTHING traces a line of no bytes, READ
// puts stdout in error by a read, which no trace makes; each leaves a stale
// errno (ENOENT) behind, as a caller may.
enum class Output { FULL, SEALED, CLOSED, NOTHING, READ };

// The largest stdout buffer that a case may ask for below BUFSIZ.
constexpr size_t SMALL_BUFFER = 64;

// A descriptor whose writes fail: ENOSPC on the full device, EPERM on a
// memory file sealed against writing, EBADF on one open for reading only,
// as on a closed descriptor (valgrind 3.24 and later report each write to
// a descriptor that the process closed itself).
int open_failing(Output output)
{
    if (output == Output::FULL)
        return open("/dev/full", O_WRONLY);
    if (output == Output::CLOSED)
        return open("/dev/null", O_RDONLY);
    int fd = memfd_create("trace", MFD_ALLOW_SEALING);
    if (fd >= 0 && fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Does each step in turn, stdout unbuffered (buffer 0) or with a buffer of
// that size, then expects trace_flush to report error.
// The first error is kept for the life of the process, so each case runs
// in a child of its own, whose failures are this test's.
void expect_flush_error(const char *name, size_t buffer, const std::vector<Output> &outputs, int error)
{
    in_child([&] {
        SCOPED_TRACE(name);
        // The C library takes a size of its own where it allocates the
        // buffer itself.
        static char small[SMALL_BUFFER];
        char *given = buffer > 0 && buffer <= sizeof small ? small : nullptr;
        if (setvbuf(stdout, given, buffer == 0 ? _IONBF : _IOFBF, buffer == 0 ? BUFSIZ : buffer) != 0) {
            ADD_FAILURE() << "setvbuf: " << strerror(errno);
            return 1;
        }
        for (Output output : outputs) {
            if (output == Output::NOTHING) {
                errno = ENOENT;
                trace("%s", "");
                continue;
            }
            if (output == Output::READ) {
                if (freopen("/dev/null", "w", stdout) == nullptr || fgetc(stdout) != EOF || !ferror(stdout)) {
                    ADD_FAILURE() << "cannot put stdout in error by a read";
                    return 1;
                }
                errno = ENOENT;
                continue;
            }
            int fd = open_failing(output);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
                ADD_FAILURE() << "cannot set up the output: " << strerror(errno);
                return 1;
            }
            if (fd != STDOUT_FILENO)
                close(fd);
            trace("a line of %d\n", 12);
        }
        // Shorter than any buffer: it waits for the final flush.
        if (buffer > 0)
            trace("%s", "end\n");
        int reported = trace_flush() == 0 ? 0 : errno;
        EXPECT_EQ(error, reported) << strerror(reported);
        return 0;
    });
}

TEST(TRACE_SUBSYSTEM, TheFirstFailureIsNamed)
{
    const struct {
        const char *name;
        size_t buffer;
        std::vector<Output> outputs;
        int error;
    } cases[] = {
        // Unbuffered, the line itself fails and the final flush has nothing
        // left to write.
        {"unbuffered on a full device", 0, {Output::FULL}, ENOSPC},
        {"unbuffered on a sealed file", 0, {Output::SEALED}, EPERM},
        {"buffered on a sealed file", BUFSIZ, {Output::SEALED}, EPERM},
        {"closed, then a full device", 0, {Output::CLOSED, Output::FULL}, EBADF},
        {"refused, then a full device", 0, {Output::SEALED, Output::FULL}, EPERM},
        {"a full device, then refused", 0, {Output::FULL, Output::SEALED}, ENOSPC},
        // A buffer smaller than a line: the first line is refused while it
        // is traced, and the last, left in the buffer, fails again at the
        // final flush.
        {"a small buffer refused, then a full device at the flush", 8, {Output::SEALED, Output::FULL},
         EPERM},
        // A line of no bytes is no failure.
        {"nothing traced, then a full device", 0, {Output::NOTHING, Output::FULL}, ENOSPC},
        // The stream is in error, but no output failed with a reason.
        {"in error by a read", 0, {Output::READ}, EIO},
    };
    for (const auto &c : cases)
        expect_flush_error(c.name, c.buffer, c.outputs, c.error);
}

}  // namespace
