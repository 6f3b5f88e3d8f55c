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

Outcome resolve_from(const std::string &start, const std::string &path)
{
    Outcome o{};
    char resolved[MAXPATHLEN];
    std::string here = current_directory();

    if (chdir(start.c_str()) != 0) {
        ADD_FAILURE() << "cannot enter " << start;
        return o;
    }
    capture_trace([&] {
        o.returned = fb_realpath(path.c_str(), resolved);
        o.error = errno;
    });
    o.cwd_after = current_directory();
    o.resolved.assign(resolved, strnlen(resolved, MAXPATHLEN));
    EXPECT_EQ(chdir(here.c_str()), 0);
    EXPECT_NE(memchr(resolved, '\0', MAXPATHLEN), nullptr) << "result not terminated";
    EXPECT_TRUE(o.returned == nullptr || o.returned == resolved);
    return o;
}
