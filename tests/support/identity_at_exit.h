// The identity that a program ends with, as the fault library reports it,
// checked against its caller's: for the tests whose programs may change
// their users (the resolvers' privileged retry: effective user 0 and back).
#ifndef TESTS_SUPPORT_IDENTITY_AT_EXIT_H
#define TESTS_SUPPORT_IDENTITY_AT_EXIT_H

#include "run_program.h"

#include <string>
#include <vector>

namespace testing_support {

// The environment entry that asks the fault library for its report of the
// identity at exit, one line on standard error:
//   fault: identity ruid=R euid=E rgid=G egid=H blocked=LIST
extern const char REPORT_IDENTITY[];

// This process's real and effective users and groups, the effective ones
// replaced by euid where one is given (the program's PATHTRACE_EUID), and
// the signals of blocked, as that line names them after "fault: identity ".
std::string caller_identity(const std::string &euid = "", std::vector<int> blocked = {});

// Takes the identity lines out of text (what the run printed on standard
// error, or on standard output where the two were merged) and fails the
// test unless there is exactly one, equal as a whole to expected, whatever
// the run's status. Where the run ended at once (a signal, or _exit) there
// must be none.
void check_identity_at_exit(std::string &text, const std::string &expected, bool ended_at_once);

// What run_keeping_identity expects beside the caller's identity.
struct IdentityAtExit {
    bool ends_at_once = false;  // the run ends by _exit: no report at exit is made
    std::string expected;       // the identity at exit, in place of the caller's
};

// run() with REPORT_IDENTITY added to the environment, then the check of
// the line: the run must end with the caller's identity, its effective user
// and group the N of an entry PATHTRACE_EUID=N (of env or of the
// launcher's arguments) and exactly the signals of options.blocked, unless
// identity.expected says otherwise. A signal that ends the run counts as
// ending it at once. The fault library must be preloaded (LD_PRELOAD in env
// or the launcher's arguments).
RunResult run_keeping_identity(const std::vector<std::string> &argv, RunOptions options,
                               const IdentityAtExit &identity = {});

}  // namespace testing_support

#endif
