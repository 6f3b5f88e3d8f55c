// What a call prints on stdout, caught by pointing fd 1 at a temporary file.
#ifndef TESTS_TRACE_FLAGS_CAPTURE_H
#define TESTS_TRACE_FLAGS_CAPTURE_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

template <typename Fn>
std::string stdout_of(Fn fn)
{
    std::string text;
    FILE *file = tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "tmpfile failed";
        return text;
    }
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
    fn();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}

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
