// The two halves of a privileged retry, shared by the resolver editions.
// A call site reads:
//     errno = 0; r = call(args); [trace]
//     if (errno == EACCES) {
//         uid_t saved = geteuid(); [trace]
//         raise_privilege(); errno = 0; r = call(args); [trace]
//         drop_privilege(saved);
//     }
#ifndef RESOLVE_PRIVILEGED_H
#define RESOLVE_PRIVILEGED_H

#include <sys/types.h>

// Defers signals, then becomes effective user 0 if the process may.
// Leaves errno as it found it.
void raise_privilege(void);

// Returns to the saved effective user, then lets signals through again.
// Leaves errno as it found it. If the return fails the process ends at
// once: it never goes on as user 0.
void drop_privilege(uid_t saved);

#endif
