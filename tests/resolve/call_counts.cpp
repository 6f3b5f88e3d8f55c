/*
 * Counts sigprocmask and sigaddset calls and hands them on to the real functions, unless an armed
 * switch makes a sigprocmask call fail. The counts are never reset here, so callers compare two
 * snapshots. A separate helper captures standard output through a temporary file.
 */
#include "call_counts.h"

#include "trace.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

static CallCounts counts;
static bool fail_sigprocmask;

extern "C" int __real_sigprocmask(int how, const sigset_t *set, sigset_t *old);
extern "C" int __real_sigaddset(sigset_t *set, int signo);

extern "C" int __wrap_sigprocmask(int how, const sigset_t *set, sigset_t *old)
{
    counts.sigprocmask++;
    if (fail_sigprocmask) {
        // Disarmed before returning, so one request fails one call, which has already been
        // counted.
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

std::string capture_trace(const std::function<void()> &fn)
{
    char name[] = "/tmp/rp-trace.XXXXXX";
    int fd = mkstemp(name);
    int saved = dup(STDOUT_FILENO);

    fflush(stdout);
    dup2(fd, STDOUT_FILENO);
    fn();
    // Must run before descriptor 1 is restored, so that what it writes lands in the file.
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
