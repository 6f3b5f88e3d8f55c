#include "resolver_steps.h"

#include "privileged_retry.h"
#include "resolve.h"
#include "trace.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int open_start_directory_or_store_dot(char *resolved)
{
    uid_t caller_euid;
    int fd;

    errno = 0;
    fd = open(".", O_RDONLY);
    if (errno == EACCES) {
        // errno is not cleared for this repeat.
        caller_euid = geteuid();
        enter_user_zero();
        fd = open(".", O_RDONLY);
        leave_user_zero(caller_euid);
    }
    if (fd < 0) {
        static const char dot[] = ".";
        memcpy(resolved, dot, sizeof dot);
    }
    return fd;
}

void copy_path(const char *from, char *to)
{
    strncpy(to, from, MAXPATHLEN - 1);
    to[MAXPATHLEN - 1] = '\0';
}

int split_last_component(char *resolved, const char **p, const char **q)
{
    char *slash = strrchr(resolved, '/');
    char *cut;

    if (slash == nullptr)
        return 0;
    *p = slash + 1;
    if (slash == resolved) {
        *q = "/";
        return 1;
    }
    // The first byte always stays: ///a has the directory part /.
    cut = slash - 1;
    while (cut > resolved && *cut == '/')
        cut--;
    cut[1] = '\0';
    *q = resolved;
    return 1;
}

int name_current_directory(char *resolved)
{
    int named = getcwd(resolved, MAXPATHLEN) != nullptr;

    // A failed getcwd promises nothing about the buffer it was given.
    resolved[MAXPATHLEN - 1] = '\0';
    return named;
}

char *back_to_start_with_result(int fd, char *resolved)
{
    int resultcode;
    int saved_errno;

    errno = 0;
    resultcode = fchdir(fd);
    if (errno == EACCES)
        resultcode = repeat_as_user_zero([&] { return fchdir(fd); });
    if (resultcode < 0) {
        saved_errno = errno;
        close(fd);
        errno = saved_errno;
        return nullptr;
    }
    close(fd);
    return resolved;
}

char *back_to_start_with_failure(int fd, const char *completed_line)
{
    int saved_errno = errno;
    uid_t caller_euid;

    // errno still holds the failure, so an EACCES failure repeats this
    // return as user 0 even when it succeeded.
    if (fchdir(fd) != 0) {
    }
    if (completed_line != nullptr)
        trace("%s", completed_line);
    if (errno == EACCES) {
        caller_euid = geteuid();
        enter_user_zero();
        if (fchdir(fd) != 0) {
        }
        leave_user_zero(caller_euid);
    }
    close(fd);
    errno = saved_errno;
    return nullptr;
}
