// Running test code in a forked child whose failures are the test's own.
#ifndef TESTS_SUPPORT_IN_CHILD_H
#define TESTS_SUPPORT_IN_CHILD_H

#include <functional>

namespace testing_support {

// Runs fn in a forked child process that exits with fn's result, and
// returns that exit status (or 128 + signal). Every failure the child
// reports (EXPECT, ASSERT, ADD_FAILURE) is reported again here with its file,
// line and message, and a child that exits non-zero or is ended by a signal
// fails the test as well.
int in_child(const std::function<int()> &fn);

}  // namespace testing_support

#endif
