// fb_realpath, plain edition: the operating system follows every link,
// both in the directory part (chdir) and in the last component (stat).

#include "privileged_retry.h"
#include "resolve.h"
#include "resolver_steps.h"
#include "trace.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

char *fb_realpath(const char *path, char *resolved)
{
    struct stat sb;
    char wbuf[MAXPATHLEN];
    const char *p;
    const char *q;
    int fd;
    int rootd;
    int resultcode;
    int cwd_named;
    size_t sum;
    uid_t caller_euid;

    fd = open_start_directory_or_store_dot(resolved);
    if (fd < 0)
        return nullptr;

    copy_path(path, resolved);
    trace("Before loop resolved = %s\n", resolved);

    if (split_last_component(resolved, &p, &q)) {
        trace("now resolved = %s\n", resolved);

        errno = 0;
        resultcode = chdir(q);
        trace("result of chdir(%s) = %d\n", q, resultcode);
        if (errno == EACCES)
            resultcode = repeat_as_user_zero([&] { return chdir(q); });
        if (resultcode < 0) {
            trace("Going to err1..\n");
            goto err1;
        }
    } else {
        p = resolved;
    }

    trace("Dealing with p = %s\n", p);
    if (*p != '\0') {
        errno = 0;
        resultcode = stat(p, &sb);
        // The trace words are fixed: they name lstat, though this edition
        // calls stat.
        trace("lstat(%s, &sb) = %d\n", p, resultcode);
        if (errno == EACCES)
            resultcode = repeat_as_user_zero([&] { return stat(p, &sb); });
        // A name that is missing or may not be examined is appended as is.
        if (resultcode == 0 && (sb.st_mode & S_IFMT) == S_IFDIR) {
            errno = 0;
            resultcode = chdir(p);
            trace("changed dir to %s\n", p);
            trace("resultcode = %d\n", resultcode);
            if (errno == EACCES) {
                trace("had an access error while chdir'ing to %s\n", p);
                resultcode = repeat_as_user_zero([&] { return chdir(p); });
            }
            if (resultcode < 0) {
                trace("resultcode = %d in S_ISDIR\n", resultcode);
                goto err1;
            }
            p = "";
        }
    }

    copy_path(p, wbuf);
    trace("wbuf = %s\n", wbuf);

    errno = 0;
    cwd_named = name_current_directory(resolved);
    trace("getcwd yields resolved = %s\n", resolved);
    if (errno == EACCES) {
        caller_euid = geteuid();
        enter_user_zero();
        errno = 0;
        cwd_named = name_current_directory(resolved);
        // The trace words call the outcome of getcwd resultcode.
        trace("getcwd gives resultcode = %d\n", cwd_named);
        leave_user_zero(caller_euid);
    }
    if (!cwd_named) {
        trace("resultcode was 0, going to err1\n");
        goto err1;
    }

    if (strcmp(resolved, "/") == 0) {
        trace("rootd = 1\n");
        rootd = 1;
    } else {
        trace("rootd = 0\n");
        rootd = 0;
    }

    sum = strlen(resolved) + strlen(wbuf) + rootd + 1;
    trace("strlen(resolved) + strlen(wbuf) + rootd + 1 = %d\n", (int)sum);
    if (wbuf[0] != '\0') {
        // Under the root this refuses two bytes that would have fitted.
        if (sum > MAXPATHLEN - 1) {
            errno = ENAMETOOLONG;
            trace("resolved path too long!\n");
            goto err1;
        }
        if (!rootd)
            strncat(resolved, "/", MAXPATHLEN - 1 - strlen(resolved));
        strncat(resolved, wbuf, MAXPATHLEN - 1 - strlen(resolved));
        trace("after strcat, resolved = %s, strlen(resolved) = %d\n", resolved,
              (int)strlen(resolved));
    }

    return back_to_start_with_result(fd, resolved);

err1:
    return back_to_start_with_failure(fd, "fchdir(fd) completed\n");
}
