// Helpers for tests that call the routines in this process.
#ifndef TESTS_SUPPORT_THIS_PROCESS_H
#define TESTS_SUPPORT_THIS_PROCESS_H

#include <functional>
#include <set>
#include <string>

namespace testing_support {

// Runs fn with standard output (descriptor 1 and stdout) sent to a fresh
// temporary file and returns what was written meanwhile. The capture keeps
// its own descriptors at 10 and above, so that fn finds the same lowest free
// descriptors as without it. The test fails when the redirection fails or
// stdout shows an error afterwards; a room whose trace has a buffer of its
// own flushes it inside fn.
std::string stdout_of(const std::function<void()> &fn);

// The current directory, or "" where it has no name.
std::string current_directory();

// The descriptors open in this process (without the one the listing itself
// uses).
std::set<int> open_descriptors();

}  // namespace testing_support

#endif
