// Counters and a fault switch around the C library's signal-set calls. The
// unit test binaries are linked with --wrap for these symbols, so every call
// made by the routines under test passes through here.
#ifndef TESTS_RESOLVE_CALL_COUNTS_H
#define TESTS_RESOLVE_CALL_COUNTS_H

#include <functional>
#include <string>

struct CallCounts {
    int sigprocmask = 0;
    int sigaddset = 0;
};

// Calls made so far in this process.
CallCounts call_counts();

// Makes the next sigprocmask call fail with EINVAL, without changing the mask.
void fail_next_sigprocmask();

// Runs fn with standard output sent to a file and returns what the resolver
// traced meanwhile.
std::string capture_trace(const std::function<void()> &fn);

#endif
