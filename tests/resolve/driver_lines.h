// What the driver of both resolver programs prints before the resolver.
#ifndef TESTS_RESOLVE_DRIVER_LINES_H
#define TESTS_RESOLVE_DRIVER_LINES_H

#include <string>

inline std::string driver_lines(const std::string &path)
{
    return "MAXPATHLEN=46\n"
           "Input path = " + path + ", strlen(path) = " + std::to_string(path.size()) + "\n"
           "MAXPATHLEN = 46\n";
}

#endif
