// What the parser tests share: stdout_of from the test support, and the
// trace lines of flag numbers.
#ifndef TESTS_TRACE_FLAGS_CAPTURE_H
#define TESTS_TRACE_FLAGS_CAPTURE_H

#include "this_process.h"

#include <initializer_list>
#include <string>

using testing_support::stdout_of;

// The trace lines for the given flag numbers, in that order.
inline std::string index_lines(std::initializer_list<unsigned> numbers)
{
    std::string text;
    for (unsigned n : numbers)
        text += "index = " + std::to_string(n) + "\n";
    return text;
}

// The trace lines for first up to last.
inline std::string index_range(unsigned first, unsigned last)
{
    std::string text;
    for (unsigned n = first; n <= last; n++)
        text += "index = " + std::to_string(n) + "\n";
    return text;
}

#endif
