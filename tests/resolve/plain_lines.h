// The lines of the plain resolver (realpath-plain), each spelt here once.
// Names are those of the resolver's steps; dir is the name that getcwd
// gives, name what is appended to it.
#ifndef TESTS_RESOLVE_PLAIN_LINES_H
#define TESTS_RESOLVE_PLAIN_LINES_H

#include <string>

namespace plain {

// The path as copied into the result: its first 45 bytes.
inline std::string copied(const std::string &path)
{
    return "Before loop resolved = " + path.substr(0, 45) + "\n";
}

// The copy cut to its directory part, and the chdir into dir (which is the
// cut copy, or "/" where the copy has one slash, first).
inline std::string directory_part(const std::string &cut, const std::string &dir, int result = 0)
{
    return "now resolved = " + cut + "\n"
           "result of chdir(" + dir + ") = " + std::to_string(result) + "\n";
}

inline std::string directory_part(const std::string &dir, int result = 0)
{
    return directory_part(dir, dir, result);
}

// The end of every failure: the return to the start directory.
inline std::string completed()
{
    return "fchdir(fd) completed\n";
}

// The directory part could not be entered.
inline std::string directory_part_failed()
{
    return "Going to err1..\n" + completed();
}

inline std::string last_component(const std::string &p)
{
    return "Dealing with p = " + p + "\n";
}

// The stat of the last component (traced with the word lstat).
inline std::string examined(const std::string &p, int result)
{
    return "lstat(" + p + ", &sb) = " + std::to_string(result) + "\n";
}

// The last component, a directory, examined and entered.
inline std::string entered(const std::string &p, int result = 0)
{
    return "changed dir to " + p + "\n"
           "resultcode = " + std::to_string(result) + "\n";
}

inline std::string entry_refused(const std::string &p)
{
    return "had an access error while chdir'ing to " + p + "\n";
}

inline std::string entry_failed()
{
    return "resultcode = -1 in S_ISDIR\n" + completed();
}

// What is left to append.
inline std::string wbuf(const std::string &name)
{
    return "wbuf = " + name + "\n";
}

// The name of the current directory as getcwd left it in the result.
inline std::string named(const std::string &dir)
{
    return "getcwd yields resolved = " + dir + "\n";
}

// The result of a getcwd repeated as user 0.
inline std::string renamed(int result)
{
    return "getcwd gives resultcode = " + std::to_string(result) + "\n";
}

inline std::string not_named()
{
    return "resultcode was 0, going to err1\n" + completed();
}

// The root test and the length test of dir and name.
inline std::string measured(const std::string &dir, const std::string &name)
{
    const bool rootd = dir == "/";
    return std::string("rootd = ") + (rootd ? "1" : "0") + "\n"
           "strlen(resolved) + strlen(wbuf) + rootd + 1 = " +
           std::to_string(dir.size() + name.size() + (rootd ? 1 : 0) + 1) + "\n";
}

inline std::string appended(const std::string &dir, const std::string &name)
{
    const std::string resolved = (dir == "/" ? dir : dir + "/") + name;
    return "after strcat, resolved = " + resolved + ", strlen(resolved) = " +
           std::to_string(resolved.size()) + "\n";
}

inline std::string too_long()
{
    return "resolved path too long!\n" + completed();
}

// From the copy into wbuf on: name appended to dir, named by getcwd.
inline std::string join(const std::string &dir, const std::string &name)
{
    return wbuf(name) + named(dir) + measured(dir, name) + appended(dir, name);
}

// From the copy into wbuf on, when nothing is left to append to dir.
inline std::string no_join(const std::string &dir)
{
    return wbuf("") + named(dir) + measured(dir, "");
}

// From the copy into wbuf on, for a name too long to append to dir.
inline std::string too_long(const std::string &dir, const std::string &name)
{
    return wbuf(name) + named(dir) + measured(dir, name) + too_long();
}

// From the copy into wbuf on, when getcwd fails and leaves dir.
inline std::string unnamed(const std::string &left, const std::string &dir)
{
    return plain::wbuf(left) + named(dir) + not_named();
}

// The last component name, examined with the given result and appended to
// dir, or found too long for it.
inline std::string appends(const std::string &name, int stat_result, const std::string &dir)
{
    return last_component(name) + examined(name, stat_result) + join(dir, name);
}

inline std::string cannot_append(const std::string &name, int stat_result, const std::string &dir)
{
    return last_component(name) + examined(name, stat_result) + too_long(dir, name);
}

// The last component name, a directory, entered; getcwd then gives dir.
inline std::string enters(const std::string &name, const std::string &dir)
{
    return last_component(name) + examined(name, 0) + entered(name) + no_join(dir);
}

}  // namespace plain

#endif
