// Path resolution: the resolver and its rooted form.
#ifndef RESOLVE_RESOLVE_H
#define RESOLVE_RESOLVE_H

// <sys/param.h> defines a macro MAXPATHLEN, the system's path limit. Taken
// in here, once, so that its macro is gone for every source that includes
// this header, whichever of the two it includes first.
#include <sys/param.h>
#undef MAXPATHLEN

// Capacity of every path buffer here, the terminating NUL included.
constexpr int MAXPATHLEN = 46;

// Resolves path (any length; only its first MAXPATHLEN - 1 bytes count)
// into resolved, which must hold MAXPATHLEN bytes. Returns resolved with
// errno 0, whatever errno held before the call, or null with errno set and
// a partial text in resolved. Moves the current directory while it runs:
// not reentrant.
char *fb_realpath(const char *path, char *resolved);

// Resolves path with fb_realpath and joins the result under root (null for
// none) into result, which must hold MAXPATHLEN bytes. Returns result, or
// null with result empty when the resolution failed, when root has more
// than MAXPATHLEN - 1 characters, or (result then holding root) when the
// joined text would not fit.
char *vorn_realpath(const char *path, char *result, const char *root);

#endif
