// The lines that the driver of both resolver programs prints.
#ifndef TESTS_RESOLVE_DRIVER_LINES_H
#define TESTS_RESOLVE_DRIVER_LINES_H

#include <string>

// The first line, printed before the arguments are looked at.
inline std::string capacity_line()
{
    return "MAXPATHLEN=46\n";
}

// The lines before the resolver's, for a path of which the driver keeps at
// most 111 characters.
inline std::string driver_lines(const std::string &path)
{
    const std::string kept = path.substr(0, 111);
    return capacity_line() +
           "Input path = " + kept + ", strlen(path) = " + std::to_string(kept.size()) + "\n"
           "MAXPATHLEN = 46\n";
}

// What a wrong argument count prints on standard error.
inline std::string usage_line(const std::string &program)
{
    return "usage: " + program + " PATH\n";
}

#endif
