// Test-only preload library: makes one chosen C library call misbehave, and
// reports what the process looked like when it ended.
//
// PATHTRACE_FAULT selects the fault:
//   seteuid-return   seteuid back from user 0 to another user fails (EPERM);
//                    any file-system call made after it is reported
//   seteuid-root     seteuid(0) fails (EPERM)
//   sigprocmask      sigprocmask with SIG_BLOCK fails (EINVAL)
//   calloc           every calloc fails (ENOMEM)
//   fchdir           every fchdir fails (EIO)
//   raise:N          signal N is raised inside a chdir made as user 0 by a
//                    process that started as another user; the return to
//                    that user is reported
// PATHTRACE_EUID=N switches the effective user and group to N before the
// program starts, keeping real user 0 so that it may become user 0 again.
// (A program started with differing real and effective users runs in the
// dynamic loader's secure mode, which would ignore this very library.)
// Whenever a fault is selected, a normal exit reports the current directory
// and whether SIGUSR1 is blocked. Reports go to standard error, prefixed
// with "fault: ".

#include <dirent.h>
#include <grp.h>
#include <sys/syscall.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Fault { NONE, SETEUID_RETURN, SETEUID_ROOT, SIGPROCMASK, CALLOC, FCHDIR, RAISE };

Fault fault = NONE;
int raise_signo;
uid_t starting_euid;
bool return_failed;

void report(const char *format, ...)
{
    char line[512];
    va_list ap;
    int saved_errno = errno;

    va_start(ap, format);
    int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n > 0 && write(STDERR_FILENO, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1) < 0) {
    }
    errno = saved_errno;
}

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void after_failed_return(const char *call)
{
    if (return_failed)
        report("fault: %s after the failed return\n", call);
}

__attribute__((constructor)) void choose_fault()
{
    const char *name = getenv("PATHTRACE_FAULT");
    const char *euid = getenv("PATHTRACE_EUID");
    if (euid != nullptr) {
        gid_t id = (gid_t)atoi(euid);
        if (setgroups(0, nullptr) != 0 || setegid(id) != 0 || syscall(SYS_setresuid, -1, id, -1) != 0) {
            report("fault: cannot become user %s\n", euid);
            _exit(125);
        }
    }
    starting_euid = geteuid();
    if (name == nullptr)
        return;
    if (strcmp(name, "seteuid-return") == 0)
        fault = SETEUID_RETURN;
    else if (strcmp(name, "seteuid-root") == 0)
        fault = SETEUID_ROOT;
    else if (strcmp(name, "sigprocmask") == 0)
        fault = SIGPROCMASK;
    else if (strcmp(name, "calloc") == 0)
        fault = CALLOC;
    else if (strcmp(name, "fchdir") == 0)
        fault = FCHDIR;
    else if (strncmp(name, "raise:", 6) == 0) {
        fault = RAISE;
        raise_signo = atoi(name + 6);
    }
}

__attribute__((destructor)) void report_at_exit()
{
    if (fault == NONE)
        return;
    char cwd[4096];
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    report("fault: cwd at exit %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    report("fault: SIGUSR1 blocked at exit: %s\n", sigismember(&mask, SIGUSR1) ? "yes" : "no");
}

}  // namespace

extern "C" {

int seteuid(uid_t uid)
{
    static auto real = next<int (*)(uid_t)>("seteuid");
    if (fault == SETEUID_ROOT && uid == 0) {
        errno = EPERM;
        return -1;
    }
    if (fault == SETEUID_RETURN && uid != 0 && geteuid() == 0) {
        return_failed = true;
        errno = EPERM;
        return -1;
    }
    int r = real(uid);
    if (fault == RAISE && r == 0 && uid != 0)
        report("fault: euid back to %d\n", (int)uid);
    return r;
}

int sigprocmask(int how, const sigset_t *set, sigset_t *old)
{
    static auto real = next<int (*)(int, const sigset_t *, sigset_t *)>("sigprocmask");
    if (fault == SIGPROCMASK && how == SIG_BLOCK && set != nullptr) {
        report("fault: sigprocmask failed\n");
        errno = EINVAL;
        return -1;
    }
    return real(how, set, old);
}

void *calloc(size_t count, size_t size)
{
    static void *(*real)(size_t, size_t);
    static bool resolving;
    if (fault == CALLOC) {
        errno = ENOMEM;
        return nullptr;
    }
    if (real == nullptr) {
        // The lookup itself may ask for memory; it gets none.
        if (resolving)
            return nullptr;
        resolving = true;
        real = next<void *(*)(size_t, size_t)>("calloc");
        resolving = false;
    }
    return real(count, size);
}

int chdir(const char *path)
{
    static auto real = next<int (*)(const char *)>("chdir");
    after_failed_return("chdir");
    if (fault == RAISE && geteuid() == 0 && starting_euid != 0) {
        report("fault: raised %d as user 0\n", raise_signo);
        raise(raise_signo);
    }
    return real(path);
}

int fchdir(int fd)
{
    static auto real = next<int (*)(int)>("fchdir");
    after_failed_return("fchdir");
    if (fault == FCHDIR) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int open(const char *path, int flags, ...)
{
    static auto real = next<int (*)(const char *, int, ...)>("open");
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(ap, int) : 0;
    va_end(ap);
    after_failed_return("open");
    return real(path, flags, mode);
}

int stat(const char *path, struct stat *sb)
{
    static auto real = next<int (*)(const char *, struct stat *)>("stat");
    after_failed_return("stat");
    return real(path, sb);
}

int lstat(const char *path, struct stat *sb)
{
    static auto real = next<int (*)(const char *, struct stat *)>("lstat");
    after_failed_return("lstat");
    return real(path, sb);
}

ssize_t readlink(const char *path, char *buffer, size_t size)
{
    static auto real = next<ssize_t (*)(const char *, char *, size_t)>("readlink");
    after_failed_return("readlink");
    return real(path, buffer, size);
}

char *getcwd(char *buffer, size_t size)
{
    static auto real = next<char *(*)(char *, size_t)>("getcwd");
    after_failed_return("getcwd");
    return real(buffer, size);
}

int close(int fd)
{
    static auto real = next<int (*)(int)>("close");
    after_failed_return("close");
    return real(fd);
}

}  // extern "C"
