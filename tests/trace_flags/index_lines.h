// The trace lines of flag numbers, which every trace-flags test expects.
#ifndef TESTS_TRACE_FLAGS_INDEX_LINES_H
#define TESTS_TRACE_FLAGS_INDEX_LINES_H

#include <initializer_list>
#include <string>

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
