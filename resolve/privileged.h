// The privileged retry, shared by the resolver editions. A call site reads:
//     errno = 0; r = call(args); [trace]
//     if (errno == EACCES)
//         r = repeat_as_user_zero([&] { return call(args); });
// The sites that trace as user 0, or repeat without clearing errno, use
// the two halves themselves.
#ifndef RESOLVE_PRIVILEGED_H
#define RESOLVE_PRIVILEGED_H

#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

// Defers signals, then becomes effective user 0 if the process may.
// Leaves errno as it found it.
void raise_privilege(void);

// Returns to the saved effective user, then lets signals through again.
// Leaves errno as it found it. If the return fails the process ends at
// once: it never goes on as user 0.
void drop_privilege(uid_t saved);

// Repeats a refused call as user 0 and returns what the repeat returned.
// errno is cleared first, so that afterwards it is the repeat's own.
template <typename Call>
inline auto repeat_as_user_zero(Call call)
{
    uid_t saved = geteuid();
    raise_privilege();
    errno = 0;
    auto result = call();
    drop_privilege(saved);
    return result;
}

#endif
