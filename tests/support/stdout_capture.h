// Capturing what code run in this process writes on standard output.
#ifndef TESTS_SUPPORT_STDOUT_CAPTURE_H
#define TESTS_SUPPORT_STDOUT_CAPTURE_H

#include <functional>
#include <string>

namespace testing_support {

// Runs fn with standard output (descriptor 1 and stdout) sent to a fresh
// temporary file and returns what was written meanwhile. The capture keeps
// its own descriptors at 10 and above, so that fn finds the same lowest free
// descriptors as without it. The test fails when the redirection fails or
// stdout shows an error afterwards; a subsystem whose trace has a buffer of
// its own flushes it inside fn.
std::string stdout_of(const std::function<void()> &fn);

}  // namespace testing_support

#endif
