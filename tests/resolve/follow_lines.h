// Lines of realpath-follow that more than one test expects.
#ifndef TESTS_RESOLVE_FOLLOW_LINES_H
#define TESTS_RESOLVE_FOLLOW_LINES_H

#include <string>

// The lines from the copy into wbuf on, for a name appended to dir.
inline std::string join(const std::string &dir, const std::string &name)
{
    const std::string n = std::to_string(name.size());
    const std::string with_slash = std::to_string(dir.size() + 1);
    const std::string total = std::to_string(dir.size() + 1 + name.size());
    return "wbuf now contains " + name + "\n"
           "getcwd: resultcode = 1\n"
           "resolved(" + std::to_string(dir.size()) + ") = " + dir + "\n"
           "wbuf(" + n + ") = " + name + " \n"
           "rootd=0\n"
           "strlen(resolved) + strlen(wbuf) + rootd + 1 = " + total + "\n"
           "resolved=" + dir + "/  len=" + with_slash + " \n"
           "wbuf=" + name + "  len=" + n + " \n"
           "after strcat, resolved = " + dir + "/" + name + ", strlen(resolved) = " + total + "\n";
}

#endif
