// Replacing text: the placeholders of an expected text, or words of an
// output that a test must not show as they stand.
#ifndef TESTS_SUPPORT_REPLACE_ALL_H
#define TESTS_SUPPORT_REPLACE_ALL_H

#include <string>

// Replaces every occurrence of from by to.
inline std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

#endif
