// The privileged retry of both resolver editions: a file-system call refused
// with EACCES is made once more as effective user 0, with signals deferred
// from before the switch to user 0 until after the switch back. A call site
// reads:
//     errno = 0; r = call(args); [trace]
//     if (errno == EACCES)
//         r = repeat_as_user_zero([&] { return call(args); });
// The sites that trace as user 0, or repeat without clearing errno, use
// enter_user_zero and leave_user_zero themselves.
#ifndef RESOLVE_PRIVILEGED_RETRY_H
#define RESOLVE_PRIVILEGED_RETRY_H

#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

// Blocks signals 1 to 63 on top of the current mask until enable_signaling:
// all that can be blocked, so not SIGKILL and SIGSTOP, nor 32 and 33, which
// the C library keeps for itself and will not add to a set. Does not nest.
// Returns 0, or -1 when the mask could not be changed.
int delay_signaling(void);

// Puts back the mask that delay_signaling replaced. Returns 0, or -1 when
// sigprocmask failed.
int enable_signaling(void);

// Defers signals, then becomes effective user 0 if the process may.
// Leaves errno as it found it.
void enter_user_zero(void);

// Returns to caller_euid, the effective user that the resolver's call was
// made under, then lets signals through again. Leaves errno as it found it.
// If the return fails the process ends at once with status 2: it never goes
// on as user 0. It writes one line to standard error first, in a single
// write: "PROGRAM: cannot return to the saved effective user: REASON".
void leave_user_zero(uid_t caller_euid);

// Repeats a refused call as user 0 and returns what the repeat returned.
// errno is cleared first, so that afterwards it is the repeat's own.
template <typename Call>
inline auto repeat_as_user_zero(Call call)
{
    uid_t caller_euid = geteuid();
    enter_user_zero();
    errno = 0;
    auto result = call();
    leave_user_zero(caller_euid);
    return result;
}

#endif
