#include "resolver_testing.h"

#include "resolve.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include <fstream>
#include <sstream>

static CallCounts counts;
static bool fail_sigprocmask;
static bool fail_calloc;
static bool fchdir_fails;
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
    if (fchdir_fails) {
        errno = EIO;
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

void fail_fchdir(bool on)
{
    fchdir_fails = on;
}

void fail_next_fchdirs(int count, int error)
{
    fchdir_failures_left = count;
    fchdir_error = error;
}

std::string capture_trace(const std::function<void()> &fn)
{
    char name[] = "/tmp/rp-trace.XXXXXX";
    int fd = mkstemp(name);
    int saved = dup(STDOUT_FILENO);

    fflush(stdout);
    dup2(fd, STDOUT_FILENO);
    fn();
    trace_flush();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(fd);

    std::ifstream in(name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    unlink(name);
    return content.str();
}

std::string current_directory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// The descriptor that the next open would get.
static int lowest_free_descriptor()
{
    int fd = dup(STDIN_FILENO);
    close(fd);
    return fd;
}

Outcome resolve_from(const std::string &start, const std::string &path)
{
    Outcome o{};
    char resolved[MAXPATHLEN];
    std::string here = current_directory();
    int free_before = lowest_free_descriptor();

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
    EXPECT_EQ(lowest_free_descriptor(), free_before) << "a descriptor was left open";
    o.resolved.assign(resolved, strnlen(resolved, MAXPATHLEN));
    EXPECT_EQ(chdir(here.c_str()), 0);
    EXPECT_NE(memchr(resolved, '\0', MAXPATHLEN), nullptr) << "result not terminated";
    EXPECT_TRUE(o.returned == nullptr || o.returned == resolved);
    return o;
}
