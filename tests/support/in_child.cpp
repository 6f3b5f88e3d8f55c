/*
 * Runs a function in a forked child and carries its test failures back through a pipe, to be
 * reported again in the parent. In the child a listener writes each failure as three
 * length-prefixed fields; the parent reads until end of file, reaps the child and only then
 * decodes the records.
 */
#include "in_child.h"

#include "wait_status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testing_support {

namespace {

// A write may take only part of the data, so this goes on from where the last one stopped.
bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// One failure as it crosses the pipe: each field as its length, then its bytes.
void put_field(std::string &record, const std::string &field)
{
    // The length goes in this machine's own byte order, which suits a pipe between a process and
    // its fork. With lengths, a message may hold newlines or zero bytes.
    const uint64_t size = field.size();
    record.append(reinterpret_cast<const char *>(&size), sizeof size);
    record += field;
}

bool take_field(const std::string &records, size_t &at, std::string &field)
{
    uint64_t size = 0;
    if (records.size() - at < sizeof size)
        return false;
    memcpy(&size, records.data() + at, sizeof size);
    at += sizeof size;
    // Compares with what remains instead of adding size to at, which a huge length could overflow.
    // A field "ab" moves at by 10: 8 bytes of length, then 2.
    if (records.size() - at < size)
        return false;
    field.assign(records, at, (size_t)size);
    at += (size_t)size;
    return true;
}

// Installed in a forked child: sends each failure to the parent, which
// reports it as its own. The child prints nothing of them itself.
class FailureForwarder : public ::testing::EmptyTestEventListener {
public:
    explicit FailureForwarder(int fd) : fd_(fd) {}

    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (!result.failed())
            return;
        std::string record;
        put_field(record, result.file_name() != nullptr ? result.file_name() : "");
        put_field(record, std::to_string(result.line_number()));
        put_field(record, result.message());
        // The non-zero status still makes the parent's test fail.
        if (!write_all(fd_, record.data(), record.size()))
            _exit(125);  // the parent would not hear of this failure
    }

private:
    int fd_;
};

}  // namespace

int in_child(const std::function<int()> &fn)
{
    int channel[2];
    // Close-on-exec keeps a program that fn starts from holding the write end open, which would
    // delay the parent's end of file.
    if (pipe2(channel, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return -1;
    }
    // Output still buffered at the fork would otherwise be printed by both processes.
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (pid == 0) {
        close(channel[0]);
        ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
        // Release hands the printer over to the caller, hence the delete; Append gives the
        // forwarder to the list.
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new FailureForwarder(channel[1]));
        int status = fn();
        // _exit flushes no stdio buffers, so what fn printed must be flushed by hand.
        fflush(stdout);
        // Nothing is left to report; valgrind 3.24 and later take a
        // descriptor open at exit for an error.
        close(channel[1]);
        _exit(status);
    }
    // While the parent held its own write end, read would never return 0.
    close(channel[1]);
    std::string records;
    char buffer[4096];
    // The pipe is drained before waitpid: a child blocked on a full pipe would never exit.
    for (;;) {
        ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        records.append(buffer, (size_t)n);
    }
    close(channel[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    size_t at = 0;
    std::string file, line, message;
    while (take_field(records, at, file) && take_field(records, at, line) &&
           take_field(records, at, message))
        ADD_FAILURE_AT(file.empty() ? nullptr : file.c_str(), atoi(line.c_str()))
            << "in the child process " << pid << ": " << message;
    if (at != records.size())
        ADD_FAILURE() << "child process " << pid << ": a failure report was cut short";
    const int status = decode_status(wstatus);
    // A signal makes status non-zero as well (9 gives 137), so it is tested first and only one
    // failure is added.
    if (WIFSIGNALED(wstatus))
        ADD_FAILURE() << "child process " << pid << " ended by signal " << WTERMSIG(wstatus);
    else if (status != 0)
        ADD_FAILURE() << "child process " << pid << " exited with status " << status;
    return status;
}

}  // namespace testing_support
