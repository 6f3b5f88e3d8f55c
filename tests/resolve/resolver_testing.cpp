#include "resolver_testing.h"

#include "resolve.h"
#include "process_state.h"
#include "stdout_capture.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <set>

static CallCounts counts;
static bool fail_sigprocmask;
static bool fail_calloc;
static int fchdir_failures_left;
static int fchdir_error;

extern "C" int __real_sigprocmask(int how, const sigset_t *set, sigset_t *old);
extern "C" int __real_sigaddset(sigset_t *set, int signo);
extern "C" void *__real_calloc(size_t count, size_t size);
extern "C" void __real_free(void *block);

extern "C" void *__wrap_calloc(size_t count, size_t size)
{
    counts.calloc++;
    if (fail_calloc) {
        fail_calloc = false;
        errno = ENOMEM;
        return nullptr;
    }
    return __real_calloc(count, size);
}

extern "C" int __real_fchdir(int fd);

extern "C" int __wrap_fchdir(int fd)
{
    counts.fchdir++;
    if (fchdir_failures_left > 0) {
        fchdir_failures_left--;
        errno = fchdir_error;
        return -1;
    }
    return __real_fchdir(fd);
}

extern "C" void __wrap_free(void *block)
{
    if (block != nullptr)
        counts.free++;
    __real_free(block);
}

extern "C" int __wrap_sigprocmask(int how, const sigset_t *set, sigset_t *old)
{
    counts.sigprocmask++;
    if (fail_sigprocmask) {
        fail_sigprocmask = false;
        errno = EINVAL;
        return -1;
    }
    return __real_sigprocmask(how, set, old);
}

extern "C" int __wrap_sigaddset(sigset_t *set, int signo)
{
    counts.sigaddset++;
    return __real_sigaddset(set, signo);
}

CallCounts call_counts()
{
    return counts;
}

void fail_next_sigprocmask()
{
    fail_sigprocmask = true;
}

void fail_next_calloc()
{
    fail_calloc = true;
}

void fail_next_fchdirs(int count, int error)
{
    fchdir_failures_left = count;
    fchdir_error = error;
}

std::string capture_trace(const std::function<void()> &fn)
{
    return testing_support::stdout_of([&] {
        fn();
        EXPECT_EQ(trace_flush(), 0) << "trace not written out";
    });
}

Outcome resolve_from(const std::string &start, const std::string &path)
{
    using testing_support::current_directory;
    using testing_support::open_descriptors;
    Outcome o{};
    char resolved[MAXPATHLEN];
    std::string here = current_directory();
    const std::set<int> open_before = open_descriptors();

    if (chdir(start.c_str()) != 0) {
        ADD_FAILURE() << "cannot enter " << start;
        return o;
    }
    // A result left unterminated shows as the filler; a refusal left over
    // from before the call must not be taken for one of the call's own.
    memset(resolved, 'x', sizeof resolved);
    capture_trace([&] {
        errno = EACCES;
        o.returned = fb_realpath(path.c_str(), resolved);
        o.error = errno;
    });
    o.cwd_after = current_directory();
    EXPECT_EQ(open_descriptors(), open_before) << "descriptors open before and after the call differ";
    o.resolved.assign(resolved, strnlen(resolved, MAXPATHLEN));
    EXPECT_EQ(chdir(here.c_str()), 0);
    EXPECT_NE(memchr(resolved, '\0', MAXPATHLEN), nullptr) << "result not terminated";
    EXPECT_TRUE(o.returned == nullptr || o.returned == resolved);
    return o;
}
