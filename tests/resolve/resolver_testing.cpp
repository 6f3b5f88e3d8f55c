#include "resolver_testing.h"

#include "resolve.h"
#include "process_state.h"
#include "stdout_capture.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <set>

static CallCounts counts;
static bool fail_sigprocmask;
static bool fail_calloc;
static int fchdir_failures_left;
static int fchdir_error;
static bool fill_getcwd;
static int seteuid_error;
static bool pretending;
static uid_t pretended_user;
static const char *strerror_text;
static int *stderr_write_count;
static bool logging;
static std::vector<std::string> calls_logged;
static sigset_t blocked_set;

extern "C" int __real_sigprocmask(int how, const sigset_t *set, sigset_t *old);
extern "C" int __real_sigaddset(sigset_t *set, int signo);
extern "C" void *__real_calloc(size_t count, size_t size);
extern "C" void __real_free(void *block);

extern "C" void *__wrap_calloc(size_t count, size_t size)
{
    counts.calloc++;
    if (fail_calloc) {
        // Disarmed before returning, so exactly one call fails and a later one reaches the real
        // allocator.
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
    if (pretending && pretended_user == 0)
        counts.fchdir_as_user_zero++;
    if (fchdir_failures_left > 0) {
        fchdir_failures_left--;
        errno = fchdir_error;
        return -1;
    }
    return __real_fchdir(fd);
}

extern "C" void __wrap_free(void *block)
{
    // Freeing null releases nothing and is left out, so the count is of blocks given back.
    if (block != nullptr)
        counts.free++;
    __real_free(block);
}

extern "C" int __wrap_sigprocmask(int how, const sigset_t *set, sigset_t *old)
{
    counts.sigprocmask++;
    if (logging && set != nullptr && (how == SIG_BLOCK || how == SIG_SETMASK)) {
        calls_logged.push_back(how == SIG_BLOCK ? "block" : "setmask");
        if (how == SIG_BLOCK)
            blocked_set = *set;
    }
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

extern "C" char *__real_getcwd(char *buffer, size_t size);

extern "C" char *__wrap_getcwd(char *buffer, size_t size)
{
    if (!fill_getcwd)
        return __real_getcwd(buffer, size);
    fill_getcwd = false;
    memset(buffer, 'y', size);
    errno = ERANGE;
    return nullptr;
}

extern "C" int __real_seteuid(uid_t user);

extern "C" int __wrap_seteuid(uid_t user)
{
    if (logging)
        calls_logged.push_back("seteuid(" + std::to_string(user) + ")");
    if (seteuid_error != 0) {
        errno = seteuid_error;
        seteuid_error = 0;
        return -1;
    }
    if (!pretending)
        return __real_seteuid(user);
    pretended_user = user;
    return 0;
}

extern "C" uid_t __real_geteuid(void);

extern "C" uid_t __wrap_geteuid(void)
{
    return pretending ? pretended_user : __real_geteuid();
}

extern "C" char *__real_strerror(int error);

extern "C" char *__wrap_strerror(int error)
{
    if (strerror_text == nullptr)
        return __real_strerror(error);
    // The cast only fits strerror's return type. The pointer is kept, not copied, so the text must
    // stay valid until it has been used.
    char *text = const_cast<char *>(strerror_text);
    strerror_text = nullptr;
    return text;
}

extern "C" ssize_t __real_write(int fd, const void *data, size_t size);

extern "C" ssize_t __wrap_write(int fd, const void *data, size_t size)
{
    if (fd == STDERR_FILENO && stderr_write_count != nullptr)
        ++*stderr_write_count;
    return __real_write(fd, data, size);
}

CallCounts call_counts()
{
    return counts;
}

void start_call_log()
{
    logging = true;
    calls_logged.clear();
    sigemptyset(&blocked_set);
}

std::vector<std::string> call_log()
{
    return calls_logged;
}

sigset_t last_blocked_set()
{
    return blocked_set;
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

void fill_next_getcwd()
{
    fill_getcwd = true;
}

void fail_next_seteuid(int error)
{
    seteuid_error = error;
}

void pretend_effective_user(uid_t user)
{
    pretending = true;
    pretended_user = user;
}

void stop_pretending()
{
    pretending = false;
}

void next_strerror_text(const char *text)
{
    strerror_text = text;
}

void count_stderr_writes()
{
    // Mapped once and then only set back to 0. If the mapping fails, the assertion returns early
    // and the pointer stays null.
    if (stderr_write_count == nullptr) {
        void *page = mmap(nullptr, sizeof *stderr_write_count, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED) << "mmap: " << strerror(errno);
        stderr_write_count = static_cast<int *>(page);
    }
    *stderr_write_count = 0;
}

int stderr_writes()
{
    return stderr_write_count != nullptr ? *stderr_write_count : 0;
}

std::string capture_trace(const std::function<void()> &fn)
{
    return testing_support::stdout_of([&] {
        fn();
        EXPECT_EQ(0, trace_flush()) << "trace not written out";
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
    EXPECT_EQ(open_before, open_descriptors()) << "descriptors open before and after the call differ";
    o.resolved.assign(resolved, strnlen(resolved, MAXPATHLEN));
    EXPECT_EQ(0, chdir(here.c_str()));
    EXPECT_NE(memchr(resolved, '\0', MAXPATHLEN), nullptr) << "result not terminated";
    EXPECT_TRUE(o.returned == nullptr || o.returned == resolved);
    return o;
}
