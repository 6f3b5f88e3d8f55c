// The status of a child process that has ended, as the tests report it.
#ifndef TESTS_SUPPORT_WAIT_STATUS_H
#define TESTS_SUPPORT_WAIT_STATUS_H

#include <sys/wait.h>

namespace testing_support {

// The exit status, or 128 + the number of the signal that ended it.
inline int decode_status(int wstatus)
{
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        return 128 + WTERMSIG(wstatus);
    return -1;
}

}  // namespace testing_support

#endif
