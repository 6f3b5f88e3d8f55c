// Steps that both editions of fb_realpath take in exactly the same way.
#ifndef RESOLVE_RESOLVER_STEPS_H
#define RESOLVE_RESOLVER_STEPS_H

// Opens the start directory ".", repeating a refused open as user 0. On
// failure stores "." in resolved and returns -1 with errno from the open.
int open_start_directory(char *resolved);

// Copies at most MAXPATHLEN - 1 bytes of path into resolved, padding with
// NUL and always terminating it.
void take_path(const char *path, char *resolved);

// Splits resolved at its last slash. Returns 0 when it has none. Otherwise
// *p is the last component, *q the directory to enter: "/" when the slash
// is the first byte, else resolved itself, cut before the run of slashes
// that ends at the last one.
int split_last_component(char *resolved, const char **p, const char **q);

// Copies the last component p (which lies in resolved) into wbuf, of
// MAXPATHLEN bytes.
void copy_component(const char *p, char *wbuf);

// Stores the name of the current directory in resolved, always
// terminated. Returns 1 when getcwd gave it, 0 (errno set) when not.
int name_current_directory(char *resolved);

// Returns to the start directory and closes fd. Returns resolved, or null
// with errno from fchdir when the return failed.
char *finish_at_start(int fd, char *resolved);

// The failure exit: returns to the start directory, prints completed_line
// (if not null) after the attempt, closes fd and returns null with the
// errno that the failure had.
char *fail_at_start(int fd, const char *completed_line);

#endif
