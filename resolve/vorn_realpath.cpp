// vorn_realpath: resolve a path, then place the result under a root.

#include "resolve.h"
#include "trace.h"

#include <string.h>

char *vorn_realpath(const char *path, char *result, const char *root)
{
    char q[MAXPATHLEN];
    size_t root_len;
    size_t q_len;
    size_t joined_len;
    const char *tail;

    // Cleared so that the last byte traced below is a NUL also when the
    // resolver never took the path.
    memset(q, 0, sizeof q);
    const char *resolved = fb_realpath(path, q);
    trace("strlen(q) = %d\n", (int)strlen(q));
    trace("q[MAXPATHLEN - 1] = %c\n", q[MAXPATHLEN - 1]);

    // What a failed resolution leaves in q is no path to root.
    result[0] = '\0';
    if (resolved == nullptr)
        return nullptr;

    q_len = strlen(q);
    if (root == nullptr) {
        memcpy(result, q, q_len + 1);
        return result;
    }
    root_len = strnlen(root, MAXPATHLEN);
    if (root_len > MAXPATHLEN - 1)
        return nullptr;
    memcpy(result, root, root_len + 1);

    // The root directory adds nothing to the root; a relative text is
    // joined with no separator; a root that ends in a slash takes the text
    // without its own first slash.
    if (strcmp(q, "/") == 0)
        return result;
    tail = q;
    if (q[0] == '/' && root_len > 0 && root[root_len - 1] == '/')
        tail = q + 1;
    joined_len = root_len + strlen(tail);
    if (joined_len > MAXPATHLEN - 1)
        return nullptr;
    memcpy(result + root_len, tail, strlen(tail) + 1);
    return result;
}
