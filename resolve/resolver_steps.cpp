#include "resolver_steps.h"

#include "privileged_retry.h"
#include "resolve.h"
#include "trace.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int open_start_directory(char *resolved)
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

void take_path(const char *path, char *resolved)
{
    strncpy(resolved, path, MAXPATHLEN - 1);
    resolved[MAXPATHLEN - 1] = '\0';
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

void copy_component(const char *p, char *wbuf)
{
    strncpy(wbuf, p, MAXPATHLEN - 1);
    wbuf[MAXPATHLEN - 1] = '\0';
}

int name_current_directory(char *resolved)
{
    int named = getcwd(resolved, MAXPATHLEN) != nullptr;

    // A failed getcwd promises nothing about the buffer it was given.
    resolved[MAXPATHLEN - 1] = '\0';
    return named;
}

char *finish_at_start(int fd, char *resolved)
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

char *fail_at_start(int fd, const char *completed_line)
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
