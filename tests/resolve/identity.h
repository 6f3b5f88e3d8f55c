// Running a resolver program under another identity, for the tests of the
// privileged retry.
#ifndef TESTS_RESOLVE_IDENTITY_H
#define TESTS_RESOLVE_IDENTITY_H

#include <string>
#include <vector>

// Why identity-switching tests cannot run here (not root, no setpriv, or the
// programs run under memcheck), or "" where they can.
std::string identity_switch_unavailable();

// The command prefix that runs a program as effective user and group 65534
// with real user 0 (so that it may become user 0 again), or with real and
// effective user 65534 (so that it may not).
std::vector<std::string> as_nobody_may_return();
std::vector<std::string> as_nobody_for_good();

// The command prefix that runs a program as real, effective and saved user
// and group 65534 that holds the capability to change its user IDs (in its
// effective set, and passed on through the ambient set).
std::vector<std::string> as_nobody_with_setuid_capability();

// Why setpriv cannot start a program so here, or "" where it can.
std::string setuid_capability_unavailable();

// A command prefix followed by the command.
std::vector<std::string> operator+(std::vector<std::string> prefix, const std::vector<std::string> &command);

#endif
