// fb_realpath, link-following edition: a symbolic link as last component is
// read here and resolved again from the directory that holds it. Links in
// the directory part are still followed by chdir.

#include "privileged_retry.h"
#include "resolve.h"
#include "resolver_steps.h"
#include "trace.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// The most links followed in one call; the next one fails with ELOOP.
constexpr int MAXLINKHOPS = 5;

static const struct {
    mode_t type;
    const char *line;
} file_type_lines[] = {
    {S_IFREG, "isreg\n"}, {S_IFDIR, "isdir\n"}, {S_IFCHR, "ischr\n"}, {S_IFBLK, "isblk\n"},
    {S_IFIFO, "isfifo\n"}, {S_IFLNK, "islnk\n"}, {S_IFSOCK, "issock\n"},
};

// Reads the text of the link p, which lies in resolved, into resolved,
// terminated, repeating a refused read as user 0. Returns 0, or -1 with
// errno from the allocation or the read.
static int read_link_text(const char *p, char *resolved)
{
    char *link_copy;
    ssize_t link_len;
    int read_errno;

    // The text overwrites the name, so the name is read from a copy.
    errno = 0;
    link_copy = static_cast<char *>(calloc(strlen(p) + 1, 1));
    if (link_copy == nullptr)
        return -1;
    memcpy(link_copy, p, strlen(p) + 1);

    link_len = readlink(link_copy, resolved, MAXPATHLEN - 1);
    if (errno == EACCES)
        link_len = repeat_as_user_zero([&] { return readlink(link_copy, resolved, MAXPATHLEN - 1); });
    read_errno = errno;
    free(link_copy);
    errno = read_errno;
    if (link_len < 0)
        return -1;
    resolved[link_len] = '\0';
    return 0;
}

char *fb_realpath(const char *path, char *resolved)
{
    struct stat sb;
    char wbuf[MAXPATHLEN];
    const char *p;
    const char *q;
    const char *slash;
    int fd;
    int rootd;
    int resultcode;
    int cwd_named;
    int link_hops;
    size_t sum;

    fd = open_start_directory_or_store_dot(resolved);
    if (fd < 0)
        return nullptr;

    copy_path(path, resolved);
    link_hops = 0;

    // Each pass ends by following a link (the next pass starts from the
    // link's text) or by going on to the join.
    for (;;) {
        // Found for this line alone, which comes before the split below
        // finds the same slash and cuts resolved there.
        slash = strrchr(resolved, '/');
        trace("q inside LOOP = %s\n", slash != nullptr ? slash : "(null)");

        if (split_last_component(resolved, &p, &q)) {
            errno = 0;
            trace("trying to chdir(%s)\n", q);
            resultcode = chdir(q);
            if (errno == EACCES)
                resultcode = repeat_as_user_zero([&] { return chdir(q); });
            if (resultcode < 0) {
                trace("error occurred while trying to chdir(%s)\n", q);
                goto err1;
            }
        } else {
            p = resolved;
        }

        if (*p == '\0')
            break;

        errno = 0;
        trace("trying to lstat %s\n", p);
        resultcode = lstat(p, &sb);
        trace("Resultcode = %d\n", resultcode);
        trace("errno=%d\n", errno);
        if (errno == EACCES)
            resultcode = repeat_as_user_zero([&] { return lstat(p, &sb); });
        // A name that is missing or may not be examined is appended as is.
        if (resultcode != 0)
            break;

        trace("sb.st_mode=%d\n", (int)sb.st_mode);
        for (const auto &t : file_type_lines)
            if ((sb.st_mode & S_IFMT) == t.type)
                trace("%s", t.line);

        if ((sb.st_mode & S_IFMT) == S_IFLNK) {
            if (++link_hops > MAXLINKHOPS) {
                errno = ELOOP;
                goto err1;
            }
            if (read_link_text(p, resolved) < 0)
                goto err1;
            continue;
        }

        if ((sb.st_mode & S_IFMT) == S_IFDIR) {
            trace("S_ISDIR..\n");
            errno = 0;
            resultcode = chdir(p);
            trace("chdir(%s) = resultcode = %d\n", p, resultcode);
            if (errno == EACCES)
                resultcode = repeat_as_user_zero([&] { return chdir(p); });
            if (resultcode < 0)
                goto err1;
            p = "";
        }
        break;
    }

    copy_path(p, wbuf);
    trace("wbuf now contains %s\n", wbuf);

    // The trace words call the outcome of getcwd resultcode.
    errno = 0;
    cwd_named = name_current_directory(resolved);
    trace("getcwd: resultcode = %d\n", cwd_named);
    if (errno == EACCES)
        cwd_named = repeat_as_user_zero([&] { return name_current_directory(resolved); });
    if (!cwd_named) {
        trace("going to err1.. resultcode = %d\n", cwd_named);
        goto err1;
    }

    rootd = strcmp(resolved, "/") == 0;
    trace("resolved(%d) = %s\n", (int)strlen(resolved), resolved);
    trace("wbuf(%d) = %s \n", (int)strlen(wbuf), wbuf);
    trace("rootd=%d\n", rootd);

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
        trace("resolved=%s  len=%d \n", resolved, (int)strlen(resolved));
        trace("wbuf=%s  len=%d \n", wbuf, (int)strlen(wbuf));
        strncat(resolved, wbuf, MAXPATHLEN - 1 - strlen(resolved));
        trace("after strcat, resolved = %s, strlen(resolved) = %d\n", resolved,
              (int)strlen(resolved));
    }

    return back_to_start_with_result(fd, resolved);

err1:
    return back_to_start_with_failure(fd, nullptr);
}
