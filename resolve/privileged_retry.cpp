// The privileged retry: the switches of effective user to 0 and back, and
// the deferral of signals around them.

#include "privileged_retry.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

// Signal numbers 1 to LAST_DEFERRED_SIGNAL are held back; 64 is not.
constexpr int LAST_DEFERRED_SIGNAL = 63;

// Capacity of the line of the stop as user 0: the program's name, the
// words and the longest reason of the C library fit with room to spare.
constexpr int STOP_LINE_SIZE = 160;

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

// Appends as much of text to the length bytes held in line as fits in
// size bytes, and returns the new length.
static size_t append_text(char *line, size_t length, size_t size, const char *text)
{
    size_t n = strnlen(text, size - length);

    memcpy(line + length, text, n);
    return length + n;
}

// The stop as user 0, with error from the failed return. Nothing more may
// run as user 0, not even stdio: the line is put together here and written
// in one call, so that it reaches standard error whole.
[[noreturn]] static void stop_as_user_zero(int error)
{
    // The manual pages call caller_euid the saved effective user.
    static const char prefix[] = PROGRAM_NAME ": cannot return to the saved effective user: ";
    static_assert(sizeof prefix < STOP_LINE_SIZE, "no room for the reason");
    char line[STOP_LINE_SIZE];
    size_t length;

    // A reason too long for the line is cut; its newline always fits.
    length = append_text(line, 0, sizeof line - 1, prefix);
    length = append_text(line, length, sizeof line - 1, strerror(error));
    line[length++] = '\n';
    if (write(STDERR_FILENO, line, length) < 0) {
    }
    _exit(2);
}

void leave_user_zero(uid_t caller_euid)
{
    int saved_errno = errno;

    if (seteuid(caller_euid) != 0)
        stop_as_user_zero(errno);
    enable_signaling();
    errno = saved_errno;
}
