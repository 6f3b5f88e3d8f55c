// Test-only preload library: makes one chosen C library call misbehave, and
// reports what the process looked like when it ended.
//
// The tests have three ways to make a call fail, and each fault has one:
//   - strace's injection (strace -f -e inject=SYSCALL:error=E:when=N), for
//     a system call that the program alone makes and that is the same call
//     on every architecture and word size: chdir and fchdir, and the
//     setresuid (setresuid32 on 32-bit x86 and Arm) of each seteuid. The
//     tests of failed writes refuse write and the fstat of standard output
//     so too.
//   - this library, for what strace cannot make: a failing calloc, or a
//     look at setbuf (C library calls, no system call of their own); the
//     report at exit of descriptors, mask, identity and directory; calls
//     that the dynamic loader, the sanitizers' runtime, valgrind (whose
//     own calls strace sees under memcheck) or qemu-user (which strace
//     traces in place of the target's program in a cross build) make as
//     well, so that no count of calls finds the program's (open, getcwd,
//     readlink, and stat and lstat, which are besides other system calls
//     on other architectures: newfstatat, fstatat64, statx); a fault that
//     depends on an argument (sigprocmask with SIG_BLOCK); and faults that
//     depend on the program's state: a seteuid back from user 0 that
//     fails, after which the wrappers here report every call that the
//     program still makes, and a signal raised inside a chdir made as
//     user 0, numbered as the target numbers it (qemu-user maps the host's
//     numbers to the target's).
//   - -Wl,--wrap in the unit tests (tests/resolve/resolver_testing.h), for
//     what a unit test asks of a call: counters, and the arguments it was
//     given, such as the mask passed to sigprocmask.
//
// PATHTRACE_FAULT selects the fault:
//   seteuid-return   seteuid back from user 0 to another user fails (EPERM);
//                    any file-system call made after it is reported
//   sigprocmask      sigprocmask with SIG_BLOCK fails (EINVAL)
//   calloc           every calloc fails (ENOMEM)
//   CALL:ERROR       every call of CALL (open, stat, lstat, getcwd or
//                    readlink) fails with ERROR (one of the names in
//                    choose_failing_call), whoever makes it; at exit the
//                    number of calls refused so is reported
//   CALL:ERROR:unprivileged
//                    the same, but only for calls made as a user other
//                    than 0, so that a repeat as user 0 succeeds
//   readlink-empty   every readlink succeeds with 0 bytes
//   raise:N          signal N is raised inside a chdir made as user 0 by a
//                    process that started as another user; the return to
//                    that user is reported
//   setbuf-pending   nothing fails; each setbuf on stdout reports how many
//                    bytes are pending in the stream when it is called
//   none             nothing fails; only the reports are made (with a
//                    fault that strace injects)
// PATHTRACE_STDOUT_BUFFER=N gives stdout a full buffer of N bytes (at most
// 256) before the program starts, so that its output takes several writes.
// PATHTRACE_FAULT_PROGRAM=NAME limits all of it to the program of that name.
// PATHTRACE_EUID=N switches the effective user and group to N before the
// program starts, keeping real user 0 so that it may become user 0 again;
// its setresuid is the first that the program makes.
// (A program started with differing real and effective users runs in the
// dynamic loader's secure mode, which would ignore this very library.)
// With PATHTRACE_REPORT_IDENTITY set, every normal exit of the program
// (exit or a return from main, not _exit nor a signal) reports the identity
// that it ends with, in one fixed line, whether a fault is selected or not:
//   fault: identity ruid=R euid=E rgid=G egid=H blocked=LIST
// R, E, G and H are the real and effective user and group ids in decimal;
// LIST is the signals of 1 to 64 that are blocked, in increasing order and
// separated by commas, or "none". The tests whose programs may change their
// identity compare this line with the identity of the process that started
// the program (run_keeping_identity, identity_at_exit.h).
// Whenever a fault is selected, every fchdir reports the effective user that
// makes it, and a normal exit reports, after the identity, the current
// directory and which descriptors above 2 are still open. Reports go to
// standard error, prefixed with "fault: ".

#include <dirent.h>
#include <grp.h>
#include <sys/syscall.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Fault {
    NONE,
    REPORT_ONLY,
    SETBUF_PENDING,
    SETEUID_RETURN,
    SIGPROCMASK,
    CALLOC,
    FAILING_CALL,
    EMPTY_LINK,
    RAISE,
};

Fault fault = NONE;
// False in a process other than PATHTRACE_FAULT_PROGRAM: nothing is touched
// or reported there.
bool targeted;
int raise_signo;
// For FAILING_CALL: which call fails, with what, and whether user 0 is spared.
const char *failing_call = "";
int failing_errno;
bool spare_user_zero;
int refused_calls;
uid_t starting_euid;
bool return_failed;
bool report_identity;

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

// The function that a wrapper stands in for: the next definition of the
// wrapper's own symbol, which is not always the name in the source. With
// 64-bit offsets and times on a 32-bit target the headers rename stat to
// __stat64_time64 and open to open64; the wrapper then defines that name,
// the one the programs call, and must forward to it.
template <typename F>
F next(F wrapper)
{
    Dl_info self;
    void *real = nullptr;
    if (dladdr(reinterpret_cast<void *>(wrapper), &self) != 0 && self.dli_sname != nullptr)
        real = dlsym(RTLD_NEXT, self.dli_sname);
    if (real == nullptr) {
        report("fault: no function for a wrapper to call\n");
        _exit(125);
    }
    return reinterpret_cast<F>(real);
}

void after_failed_return(const char *call)
{
    if (return_failed)
        report("fault: %s after the failed return\n", call);
}

// Parses CALL:ERROR[:unprivileged].
bool choose_failing_call(const char *name)
{
    static const char *const calls[] = {"open", "stat", "lstat", "getcwd", "readlink"};
    // Numbered below and above EACCES, so that a test can tell a
    // comparison with EACCES from one of order.
    static const struct {
        const char *name;
        int value;
    } errors[] = {{"ENOENT", ENOENT}, {"EIO", EIO},       {"EBADF", EBADF},   {"EACCES", EACCES},
                  {"ENOTDIR", ENOTDIR}, {"EINVAL", EINVAL}, {"EMFILE", EMFILE}, {"ERANGE", ERANGE}};
    char call[16], error[16], qualifier[16] = "";
    int fields = sscanf(name, "%15[^:]:%15[^:]:%15s", call, error, qualifier);
    if (fields < 2 || (fields == 3 && strcmp(qualifier, "unprivileged") != 0))
        return false;
    spare_user_zero = fields == 3;
    for (const char *c : calls)
        if (strcmp(call, c) == 0)
            failing_call = c;
    for (const auto &e : errors)
        if (strcmp(error, e.name) == 0)
            failing_errno = e.value;
    fault = FAILING_CALL;
    return failing_call[0] != '\0' && failing_errno != 0;
}

// True (errno set) when this call of call is to fail.
bool fails(const char *call)
{
    if (fault != FAILING_CALL || strcmp(call, failing_call) != 0)
        return false;
    if (spare_user_zero && geteuid() == 0)
        return false;
    refused_calls++;
    errno = failing_errno;
    return true;
}

__attribute__((constructor)) void choose_fault()
{
    const char *name = getenv("PATHTRACE_FAULT");
    const char *euid = getenv("PATHTRACE_EUID");
    const char *program = getenv("PATHTRACE_FAULT_PROGRAM");
    // Under memcheck the library is preloaded into valgrind's launcher (a
    // shell script, then valgrind.bin) too, which passes it on: only the
    // program itself is touched.
    if (program != nullptr && strcmp(program_invocation_short_name, program) != 0)
        return;
    targeted = true;
    report_identity = getenv("PATHTRACE_REPORT_IDENTITY") != nullptr;
    if (euid != nullptr) {
        gid_t id = (gid_t)atoi(euid);
        if (setgroups(0, nullptr) != 0 || setegid(id) != 0 || setresuid(-1, id, -1) != 0) {
            report("fault: cannot become user %s\n", euid);
            _exit(125);
        }
    }
    starting_euid = geteuid();
    if (const char *size = getenv("PATHTRACE_STDOUT_BUFFER")) {
        static char buffer[256];
        size_t wanted = (size_t)atoi(size);
        if (setvbuf(stdout, buffer, _IOFBF, wanted < sizeof buffer ? wanted : sizeof buffer) != 0) {
            report("fault: cannot set the buffer of stdout\n");
            _exit(125);
        }
    }
    if (name == nullptr)
        return;
    if (strcmp(name, "seteuid-return") == 0)
        fault = SETEUID_RETURN;
    else if (strcmp(name, "sigprocmask") == 0)
        fault = SIGPROCMASK;
    else if (strcmp(name, "calloc") == 0)
        fault = CALLOC;
    else if (strcmp(name, "none") == 0)
        fault = REPORT_ONLY;
    else if (strcmp(name, "setbuf-pending") == 0)
        fault = SETBUF_PENDING;
    else if (strcmp(name, "readlink-empty") == 0)
        fault = EMPTY_LINK;
    else if (strncmp(name, "raise:", 6) == 0) {
        fault = RAISE;
        raise_signo = atoi(name + 6);
    } else if (!choose_failing_call(name)) {
        report("fault: unknown fault %s\n", name);
        _exit(125);
    }
}

// Writes " N" for each descriptor above 2 that is open into list, of size
// bytes, from a listing of /proc/self/fd made with the system calls
// themselves: this library's own open and close may be refusing calls, and
// nothing here may allocate. (Probing every number with fcntl would be
// reported by memcheck for each descriptor never made.) valgrind's own do
// not count: those above the limit that it shows the program, and its log,
// where one lies in the directory PATHTRACE_MEMCHECK_LOGS. Returns the
// length.
size_t list_open_descriptors(char *list, size_t size)
{
    size_t used = 0;
    struct rlimit limit;
    const char *logs = getenv("PATHTRACE_MEMCHECK_LOGS");
    list[0] = '\0';
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        limit.rlim_cur = 1024;
    int listing = (int)syscall(SYS_openat, AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return (size_t)snprintf(list, size, " (no listing)");
    alignas(struct dirent64) char entries[4096];
    long got;
    while ((got = syscall(SYS_getdents64, listing, entries, sizeof entries)) > 0) {
        for (long at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            int fd = atoi(entry->d_name);
            if (fd <= 2 || fd == listing || (rlim_t)fd >= limit.rlim_cur || used >= size - 8)
                continue;
            if (logs != nullptr && logs[0] != '\0') {
                char target[4096];
                long n = syscall(SYS_readlinkat, listing, entry->d_name, target, sizeof target - 1);
                size_t logs_len = strlen(logs);
                if (n > 0 && (size_t)n > logs_len && strncmp(target, logs, logs_len) == 0 &&
                    target[logs_len] == '/')
                    continue;
            }
            used += (size_t)snprintf(list + used, size - used, " %d", fd);
        }
    }
    syscall(SYS_close, listing);
    return used;
}

// Writes the blocked signals of 1 to 64 into list, of size bytes, as
// "N,N,..." or "none".
void list_blocked_signals(char *list, size_t size)
{
    static auto real_sigprocmask = next(&sigprocmask);
    constexpr int LAST_SIGNAL = 64;
    sigset_t mask;
    size_t used = 0;
    list[0] = '\0';
    if (real_sigprocmask(SIG_SETMASK, nullptr, &mask) != 0) {
        snprintf(list, size, "?");
        return;
    }
    for (int signo = 1; signo <= LAST_SIGNAL && used < size; signo++)
        if (sigismember(&mask, signo) == 1)
            used += (size_t)snprintf(list + used, size - used, "%s%d", used > 0 ? "," : "", signo);
    if (used == 0)
        snprintf(list, size, "none");
}

__attribute__((destructor)) void report_at_exit()
{
    if (!targeted)
        return;
    if (report_identity) {
        char blocked[256];
        list_blocked_signals(blocked, sizeof blocked);
        report("fault: identity ruid=%u euid=%u rgid=%u egid=%u blocked=%s\n", (unsigned)getuid(),
               (unsigned)geteuid(), (unsigned)getgid(), (unsigned)getegid(), blocked);
    }
    if (fault == NONE)
        return;
    static auto real_getcwd = next(&getcwd);
    char cwd[4096];
    report("fault: cwd at exit %s\n", real_getcwd(cwd, sizeof cwd) ? cwd : "?");
    char open_list[256];
    size_t used = list_open_descriptors(open_list, sizeof open_list);
    report("fault: descriptors open at exit:%s\n", used > 0 ? open_list : " none");
    if (fault == FAILING_CALL)
        report("fault: calls of %s refused: %d\n", failing_call, refused_calls);
}

}  // namespace

extern "C" {

int seteuid(uid_t uid)
{
    static auto real = next(&seteuid);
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
    static auto real = next(&sigprocmask);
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
        real = next(&calloc);
        resolving = false;
    }
    return real(count, size);
}

// A program must leave nothing pending when it calls setbuf: one C library
// writes it out there, another drops it.
void setbuf(FILE *stream, char *buffer)
{
    static auto real = next(&setbuf);
    if (fault == SETBUF_PENDING && stream == stdout)
        report("fault: setbuf on stdout with %zu bytes pending\n", __fpending(stream));
    real(stream, buffer);
}

int chdir(const char *path)
{
    static auto real = next(&chdir);
    after_failed_return("chdir");
    if (fault == RAISE && geteuid() == 0 && starting_euid != 0) {
        report("fault: raised %d as user 0\n", raise_signo);
        raise(raise_signo);
    }
    return real(path);
}

int fchdir(int fd)
{
    static auto real = next(&fchdir);
    after_failed_return("fchdir");
    if (fault != NONE)
        report("fault: fchdir as user %d\n", (int)geteuid());
    return real(fd);
}

int open(const char *path, int flags, ...)
{
    static auto real = next(&open);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(ap, int) : 0;
    va_end(ap);
    after_failed_return("open");
    if (fails("open"))
        return -1;
    return real(path, flags, mode);
}

int stat(const char *path, struct stat *sb)
{
    static auto real = next(&stat);
    after_failed_return("stat");
    if (fails("stat"))
        return -1;
    return real(path, sb);
}

int lstat(const char *path, struct stat *sb)
{
    static auto real = next(&lstat);
    after_failed_return("lstat");
    if (fails("lstat"))
        return -1;
    return real(path, sb);
}

ssize_t readlink(const char *path, char *buffer, size_t size)
{
    static auto real = next(&readlink);
    after_failed_return("readlink");
    if (fails("readlink"))
        return -1;
    if (fault == EMPTY_LINK)
        return 0;
    return real(path, buffer, size);
}

char *getcwd(char *buffer, size_t size)
{
    static auto real = next(&getcwd);
    after_failed_return("getcwd");
    // The buffer is left as it was, which a failed getcwd may do.
    if (fails("getcwd"))
        return nullptr;
    return real(buffer, size);
}

int close(int fd)
{
    static auto real = next(&close);
    after_failed_return("close");
    return real(fd);
}

}  // extern "C"
