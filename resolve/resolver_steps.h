// Steps that both editions of fb_realpath take. A step traces no line of
// its own; where one edition prints a line inside a step, the edition hands
// it in.
#ifndef RESOLVE_RESOLVER_STEPS_H
#define RESOLVE_RESOLVER_STEPS_H

// Opens the start directory ".", repeating a refused open as user 0, and
// returns the descriptor, which may be 0. On failure stores "." in resolved
// and returns -1 with errno from the open; resolved is not touched
// otherwise. errno is 0 after a first attempt that succeeds. A repeat does
// not clear errno first, so after a repeat that succeeds it still reads
// EACCES.
int open_start_directory_or_store_dot(char *resolved);

// Copies at most MAXPATHLEN - 1 bytes of from into to, of MAXPATHLEN bytes,
// padding with NUL and always terminating it.
void copy_path(const char *from, char *to);

// Splits resolved at its last slash. Returns 0 when it has none, leaving
// *p and *q alone. Otherwise returns 1; *p is the last component, *q the
// directory to enter: "/" when the slash is the first byte, else resolved
// itself, cut before the run of slashes that ends at the last one.
int split_last_component(char *resolved, const char **p, const char **q);

// Stores the name of the current directory in resolved, always
// terminated. Returns 1 when getcwd gave it, 0 (errno set) when not.
int name_current_directory(char *resolved);

// The success exit: goes back to the start directory and closes fd.
// Returns resolved, or null with errno from fchdir when the way back failed.
char *back_to_start_with_result(int fd, char *resolved);

// The failure exit: goes back to the start directory, prints completed_line
// (if not null) after the attempt, closes fd and returns null with the
// errno that the failure had.
char *back_to_start_with_failure(int fd, const char *completed_line);

#endif
