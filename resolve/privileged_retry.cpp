// The privileged retry: the switches of effective user to 0 and back, and
// the deferral of signals around them.

#include "privileged_retry.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

// Signal numbers 1 to LAST_DEFERRED_SIGNAL are held back; 64 is not.
constexpr int LAST_DEFERRED_SIGNAL = 63;

static sigset_t block_sigmask;
static sigset_t saved_sigmask;
static int delaying;
static int init_done;

static void init_mask(void)
{
    init_done = 1;
    sigemptyset(&block_sigmask);
    for (int signo = 1; signo <= LAST_DEFERRED_SIGNAL; signo++)
        sigaddset(&block_sigmask, signo);
}

int delay_signaling(void)
{
    if (!init_done)
        init_mask();
    if (delaying)
        return 0;
    // A failed call fills no saved_sigmask, so the deferral is not entered:
    // enable_signaling must not install a mask that was never saved.
    if (sigprocmask(SIG_BLOCK, &block_sigmask, &saved_sigmask) < 0)
        return -1;
    delaying = 1;
    return 0;
}

int enable_signaling(void)
{
    if (!delaying)
        return 0;
    delaying = 0;
    if (sigprocmask(SIG_SETMASK, &saved_sigmask, nullptr) < 0)
        return -1;
    return 0;
}

void enter_user_zero(void)
{
    int saved_errno = errno;

    delay_signaling();
    if (seteuid(0) != 0) {
        // Not allowed here: the repeat runs as the same user.
    }
    errno = saved_errno;
}

void leave_user_zero(uid_t caller_euid)
{
    int saved_errno = errno;

    if (seteuid(caller_euid) != 0) {
        // The words of the manual pages: "saved" is caller_euid here.
        static const char message[] = PROGRAM_NAME ": cannot return to the saved effective user: ";
        const char *reason = strerror(errno);

        // Nothing more may run as user 0, not even stdio.
        if (write(STDERR_FILENO, message, sizeof message - 1) < 0 ||
            write(STDERR_FILENO, reason, strlen(reason)) < 0 ||
            write(STDERR_FILENO, "\n", 1) < 0) {
        }
        _exit(2);
    }
    enable_signaling();
    errno = saved_errno;
}
