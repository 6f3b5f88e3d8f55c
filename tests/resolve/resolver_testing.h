// What the resolver unit tests share.
//
// Counters and fault switches around C library calls: the unit test
// binaries are linked with --wrap for these symbols, so every call made by
// the routines under test passes through here.
#ifndef TESTS_RESOLVE_RESOLVER_TESTING_H
#define TESTS_RESOLVE_RESOLVER_TESTING_H

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct CallCounts {
    int sigprocmask = 0;
    int sigaddset = 0;
    int calloc = 0;
    int free = 0;
    int fchdir = 0;
    int fchdir_as_user_zero = 0;  // made while the pretended user is 0
};

// Calls made so far in this process.
CallCounts call_counts();

// From here on records, in order, the calls that change the signal mask or
// the effective user: "block" and "setmask" (sigprocmask with SIG_BLOCK or
// SIG_SETMASK and a set; a call that only reads the mask is none) and
// "seteuid(N)", made or refused. Starts with an empty record.
void start_call_log();

// The calls recorded since start_call_log.
std::vector<std::string> call_log();

// The set that the last "block" since start_call_log asked to block, as it
// was passed, whatever the kernel made of it; empty where there was none.
sigset_t last_blocked_set();

// Makes the next sigprocmask call fail with EINVAL, without changing the mask.
void fail_next_sigprocmask();

// Makes the next calloc call fail with ENOMEM.
void fail_next_calloc();

// Makes the next count fchdir calls fail with error.
void fail_next_fchdirs(int count, int error);

// Makes the next getcwd fill its whole buffer, terminator and all, and fail
// with ERANGE, as a platform may when the name does not fit.
void fill_next_getcwd();

// Makes the next seteuid call fail with error, without changing the user.
void fail_next_seteuid(int error);

// From here on seteuid and geteuid act on a pretended effective user,
// starting as user, and the process keeps its own: the switches of a
// privileged retry can be followed without the right to make them.
void pretend_effective_user(uid_t user);

// seteuid and geteuid act on the process's own effective user again.
void stop_pretending();

// Makes the next strerror call return text.
void next_strerror_text(const char *text);

// Counts the writes to standard error from here on, starting from 0, in
// memory shared with the processes forked later: what a death test's child
// wrote before it ended can be counted here.
void count_stderr_writes();

// Writes to standard error counted since count_stderr_writes.
int stderr_writes();

// Runs fn with standard output sent to a file and returns what the resolver
// traced meanwhile, its trace written out.
std::string capture_trace(const std::function<void()> &fn);

struct Outcome {
    char *returned;
    int error;
    std::string resolved;
    std::string cwd_after;
};

// Resolves path with fb_realpath from start, with the trace sent out of the
// way, into a buffer filled with 'x' and with errno EACCES on entry, and
// checks that the result stayed inside its buffer and that the call left
// the same descriptors open as it found.
Outcome resolve_from(const std::string &start, const std::string &path);

#endif
