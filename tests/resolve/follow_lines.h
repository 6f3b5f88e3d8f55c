// The lines of the link-following resolver (realpath-follow), each spelt
// here once. dir is the name that getcwd gives, name what is appended to it.
#ifndef TESTS_RESOLVE_FOLLOW_LINES_H
#define TESTS_RESOLVE_FOLLOW_LINES_H

#include <string>

namespace follow {

// The start of a pass: the last slash of the result and what follows it,
// (null) where it has none.
inline std::string pass(const std::string &last_slash = "")
{
    return "q inside LOOP = " + (last_slash.empty() ? std::string("(null)") : last_slash) + "\n";
}

// The chdir into the directory part.
inline std::string entering(const std::string &dir)
{
    return "trying to chdir(" + dir + ")\n";
}

inline std::string entering_failed(const std::string &dir)
{
    return "error occurred while trying to chdir(" + dir + ")\n";
}

// The lstat of the last component, with its result and errno.
inline std::string examined(const std::string &name, int result = 0, int error = 0)
{
    return "trying to lstat " + name + "\n"
           "Resultcode = " + std::to_string(result) + "\n"
           "errno=" + std::to_string(error) + "\n";
}

// The mode word in decimal and the line of its file type (isreg, isdir,
// islnk, ...).
inline std::string mode(int st_mode, const std::string &type)
{
    return "sb.st_mode=" + std::to_string(st_mode) + "\n" + type + "\n";
}

// The last component, a directory, entered.
inline std::string entered(const std::string &name, int result = 0)
{
    return "S_ISDIR..\n"
           "chdir(" + name + ") = resultcode = " + std::to_string(result) + "\n";
}

// A pass whose last component is a link, which is then read and followed.
inline std::string link_pass(const std::string &name)
{
    return pass() + examined(name) + mode(41471, "islnk");
}

// The lines of a pass whose last component is a directory of the given
// mode, up to the result of its chdir.
inline std::string directory_found(const std::string &name, int st_mode, int chdir_result)
{
    return examined(name) + mode(st_mode, "isdir") + entered(name, chdir_result);
}

// What is left to append.
inline std::string wbuf(const std::string &name)
{
    return "wbuf now contains " + name + "\n";
}

// The outcome of getcwd: 1 named, 0 not.
inline std::string named(int result)
{
    return "getcwd: resultcode = " + std::to_string(result) + "\n";
}

inline std::string not_named()
{
    return "going to err1.. resultcode = 0\n";
}

// The name of the current directory, what is left, and the length test.
inline std::string measured(const std::string &dir, const std::string &name)
{
    const bool rootd = dir == "/";
    return "resolved(" + std::to_string(dir.size()) + ") = " + dir + "\n"
           "wbuf(" + std::to_string(name.size()) + ") = " + name + " \n"
           "rootd=" + (rootd ? "1" : "0") + "\n"
           "strlen(resolved) + strlen(wbuf) + rootd + 1 = " +
           std::to_string(dir.size() + name.size() + (rootd ? 1 : 0) + 1) + "\n";
}

inline std::string appended(const std::string &dir, const std::string &name)
{
    const std::string with_slash = dir == "/" ? dir : dir + "/";
    return "resolved=" + with_slash + "  len=" + std::to_string(with_slash.size()) + " \n"
           "wbuf=" + name + "  len=" + std::to_string(name.size()) + " \n"
           "after strcat, resolved = " + with_slash + name + ", strlen(resolved) = " +
           std::to_string(with_slash.size() + name.size()) + "\n";
}

inline std::string too_long()
{
    return "resolved path too long!\n";
}

// From the copy into wbuf on: name appended to dir.
inline std::string join(const std::string &dir, const std::string &name)
{
    return wbuf(name) + named(1) + measured(dir, name) + appended(dir, name);
}

// From the copy into wbuf on, when nothing is left to append to dir.
inline std::string no_join(const std::string &dir)
{
    return wbuf("") + named(1) + measured(dir, "");
}

// From the copy into wbuf on, for a name too long to append to dir.
inline std::string too_long(const std::string &dir, const std::string &name)
{
    return wbuf(name) + named(1) + measured(dir, name) + too_long();
}

// From the copy into wbuf on, when getcwd fails.
inline std::string unnamed(const std::string &left)
{
    return wbuf(left) + named(0) + not_named();
}

}  // namespace follow

#endif
