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

char *fb_realpath(const char *path, char *resolved)
{
    struct stat sb;
    char wbuf[MAXPATHLEN];
    char *link_copy;
    const char *p;
    const char *q;
    const char *slash;
    int fd;
    int rootd;
    int resultcode;
    int link_hops;
    ssize_t link_len;
    size_t sum;

    fd = open_start_directory(resolved);
    if (fd < 0)
        return nullptr;

    take_path(path, resolved);
    link_hops = 0;

    // Each pass ends by following a link (the next pass starts from the
    // link's text) or by going on to the join.
    for (;;) {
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
            // The link's text is read into resolved, where its name lies.
            errno = 0;
            link_copy = static_cast<char *>(calloc(strlen(p) + 1, 1));
            if (link_copy == nullptr)
                goto err1;
            memcpy(link_copy, p, strlen(p) + 1);
            p = link_copy;

            link_len = readlink(p, resolved, MAXPATHLEN - 1);
            if (errno == EACCES)
                link_len = repeat_as_user_zero([&] { return readlink(p, resolved, MAXPATHLEN - 1); });
            int read_errno = errno;
            free(link_copy);
            errno = read_errno;
            if (link_len < 0)
                goto err1;
            resolved[link_len] = '\0';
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

    copy_component(p, wbuf);
    trace("wbuf now contains %s\n", wbuf);

    errno = 0;
    resultcode = name_current_directory(resolved);
    trace("getcwd: resultcode = %d\n", resultcode);
    if (errno == EACCES)
        resultcode = repeat_as_user_zero([&] { return name_current_directory(resolved); });
    if (resultcode == 0) {
        trace("going to err1.. resultcode = %d\n", resultcode);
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

    return finish_at_start(fd, resolved);

err1:
    return fail_at_start(fd, nullptr);
}
