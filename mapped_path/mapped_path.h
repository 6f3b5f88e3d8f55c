// The mapped working directory: a textual current directory kept beside the
// process's real one, its component walk, and the report of it.
#ifndef MAPPED_PATH_MAPPED_PATH_H
#define MAPPED_PATH_MAPPED_PATH_H

// <sys/param.h> defines a macro MAXPATHLEN, the system's path limit. Taken
// in here, once, so that its macro is gone for every source that includes
// this header, whichever of the two it includes first.
#include <sys/param.h>
#undef MAXPATHLEN

// Capacity of every path buffer here, the terminating NUL included.
constexpr int MAXPATHLEN = 10;

// The mapped current directory: "/" at start, always absolute, at most
// MAXPATHLEN - 1 characters. Written only by mapping_chdir and do_elem.
extern char mapped_path[MAXPATHLEN];

// Applies orig_path (NUL-terminated, any length; only its first
// MAXPATHLEN - 1 characters count) to mapped_path and changes into the
// result. Returns what chdir returned: 0, or -1 with errno as chdir left it
// and mapped_path back where it was before the call. Not reentrant.
int mapping_chdir(const char *orig_path);

// Applies one component (non-empty, without '/') to mapped_path. A
// component that does not fit is cut short or dropped.
void do_elem(const char *dir);

// Pathfile edition: copies mapped_path into path, writing exactly size
// bytes (size >= 1), always terminated. Returns path.
char *mapping_getcwd(char *path, int size);

// Named-file edition: copies mapped_path into path, which must hold
// MAXPATHLEN bytes. Returns path.
char *mapping_getwd(char *path);

// Reports mapped_path, in the lines of the edition.
void pwd(void);

#endif
