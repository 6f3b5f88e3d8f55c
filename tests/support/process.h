// Helpers for tests that run the real programs.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    std::string out;  // standard output
    std::string err;  // standard error (empty when merged into out)
    int status = -1;  // exit status, or 128 + signal number
};

struct RunOptions {
    std::string cwd;                // directory to start in; empty: inherit
    std::vector<std::string> env;   // NAME=VALUE added to the environment
    std::string input_file;         // file on standard input; empty: /dev/null
    bool merge_stderr = false;      // send standard error into out as well
    std::string stdout_file;        // write standard output here instead of a pipe
    bool broken_pipe = false;       // standard output a pipe that nobody reads
    std::vector<int> blocked;       // signals blocked when the program starts
    bool terminal = false;          // standard output a pseudo-terminal, its bytes unchanged
    bool stdin_closed = false;      // no standard input: the program's first open gets descriptor 0
};

// Runs argv[0] with the given arguments and collects its output. The
// program starts with descriptors 0 to 2 only. With PATHTRACE_MEMCHECK set
// in the environment it runs under valgrind's memcheck, and the test fails
// on any memory error, leak or descriptor left open at exit.
RunResult run(const std::vector<std::string> &argv, const RunOptions &options = {});

// Runs fn in a forked child process that exits with fn's result, and
// returns that exit status (or 128 + signal). Every failure the child
// reports (EXPECT, ASSERT, ADD_FAILURE) is reported again here with its file,
// line and message, and a child that exits non-zero or is ended by a signal
// fails the test as well.
int in_child(const std::function<int()> &fn);

// True where identity-switching tests can run: root, setpriv present, and
// the programs not run under memcheck; else the reason why not says which
// is missing ("" where they can run).
bool can_switch_identity();
std::string identity_switch_unavailable();

// The command prefix that runs a program as effective user and group 65534
// with real user 0 (so that it may become user 0 again), or with real and
// effective user 65534 (so that it may not).
std::vector<std::string> as_nobody_may_return();
std::vector<std::string> as_nobody_for_good();

// The command prefix that runs a program as real, effective and saved user
// and group 65534 that holds the capability to change its user IDs (in its
// effective set, and passed on through the ambient set), and whether
// setpriv can start a program so here (and if not, why not; "" where it can).
std::vector<std::string> as_nobody_with_setuid_capability();
bool can_grant_setuid_capability();
std::string setuid_capability_unavailable();

// Concatenates two argument lists.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b);

// A fresh directory /tmp/rp.XXXXXX (always 14 characters), mode 0755,
// removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

    // Creation helpers, relative to the directory; each fails the test on error.
    void mkdir(const std::string &name, int mode = 0755) const;
    void file(const std::string &name, const std::string &content = "", int mode = 0644) const;
    void symlink(const std::string &target, const std::string &name) const;

private:
    std::string path_;
};

// Replaces every occurrence of from by to.
std::string replace_all(std::string text, const std::string &from, const std::string &to);

}  // namespace testing_support

#endif
