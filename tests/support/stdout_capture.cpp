/*
 * Swaps descriptor 1 for a temporary file while a callback runs, then restores it and reads the
 * file back. stdout is flushed before each swap, so buffered text lands on the side it was written
 * for.
 */
#include "stdout_capture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

// Above the descriptors a routine under test is expected to get.
static constexpr int CAPTURE_DESCRIPTOR_FLOOR = 10;

// fd moved to CAPTURE_DESCRIPTOR_FLOOR or above, close-on-exec; -1 on error.
static int out_of_the_way(int fd)
{
    if (fd < 0)
        return -1;
    // Takes the lowest free descriptor from 10 up, so 3 becomes 10, or 11 if 10 is taken.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, CAPTURE_DESCRIPTOR_FLOOR);
    close(fd);
    return moved;
}

static std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        // Reads by explicit offset, because the descriptor shares its file position with
        // descriptor 1, which the writes moved on.
        ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ADD_FAILURE() << "reading the captured output: " << strerror(errno);
            break;
        }
        if (n == 0)
            break;
        text.append(buffer, (size_t)n);
        at += n;
    }
    return text;
}

std::string stdout_of(const std::function<void()> &fn)
{
    fflush(stdout);
    FILE *file = tmpfile();
    // The duplicate keeps the file usable after fclose.
    int sink = out_of_the_way(file != nullptr ? dup(fileno(file)) : -1);
    if (file != nullptr)
        fclose(file);
    int saved = out_of_the_way(dup(STDOUT_FILENO));
    if (sink < 0 || saved < 0 || dup2(sink, STDOUT_FILENO) < 0) {
        ADD_FAILURE() << "cannot redirect standard output: " << strerror(errno);
        if (sink >= 0)
            close(sink);
        if (saved >= 0)
            close(saved);
        return "";
    }
    fn();
    int flushed = fflush(stdout);
    // Read before clearerr, which stops an error leaking into later captures.
    bool failed = ferror(stdout) != 0;
    clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(0, flushed) << "stdout could not be flushed";
    EXPECT_FALSE(failed) << "stdout has an error";
    std::string text = read_all(sink);
    close(sink);
    return text;
}

}  // namespace testing_support
