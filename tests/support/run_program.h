// Running a program of the build and collecting what it printed.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H
#define TESTS_SUPPORT_RUN_PROGRAM_H

#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    std::string out;  // standard output
    std::string err;  // standard error (empty when merged into out)
    int status = -1;  // exit status, or 128 + signal number
};

// Where the program's standard output goes.
enum class Stdout {
    PIPE,         // a pipe, read into RunResult::out
    FILE,         // RunOptions::stdout_file, created or emptied
    APPEND,       // RunOptions::stdout_file, created or written at its end
    BROKEN_PIPE,  // a pipe that nobody reads
    TERMINAL,     // a pseudo-terminal, read into out with its bytes unchanged
};

struct RunOptions {
    std::string cwd;                    // directory to start in; empty: inherit
    std::vector<std::string> env;       // NAME=VALUE added to the environment
    std::string input_file;             // file on standard input; empty: /dev/null
    bool merge_stderr = false;          // send standard error into out as well
    Stdout stdout_to = Stdout::PIPE;
    std::string stdout_file;            // with Stdout::FILE and Stdout::APPEND
    std::vector<int> blocked;           // signals blocked when the program starts
    std::vector<int> ignored;           // signals ignored when the program starts
    bool stdin_closed = false;          // no standard input: the program's first open gets descriptor 0
    std::vector<std::string> launcher;  // a command that starts the program (strace, stdbuf), its arguments first
};

// Runs argv[0] with the given arguments and collects its output. The
// program starts with descriptors 0 to 2 only. With PATHTRACE_MEMCHECK set
// in the environment it runs under valgrind's memcheck (after the launcher,
// if any), and the test fails on any memory error, leak or descriptor left
// open at exit. In a cross build the first word that names a program of
// the target runs under the build's emulator. (The identity that a program
// ends with is checked by run_keeping_identity, identity_at_exit.h.)
RunResult run(const std::vector<std::string> &argv, const RunOptions &options = {});

// Returns line with the words of emulator (separated by blanks) in front
// of its first word that names a program of this test program's machine by
// a path: the program, or the one that a launcher such as setpriv or strace
// starts, wherever that comes. run() applies it in a cross build, with the
// build's emulator.
std::vector<std::string> with_emulator(std::vector<std::string> line, const std::string &emulator);

// True where run() runs the programs under memcheck.
bool under_memcheck();

// How many runs so far left valgrind logs that were read.
int memcheck_runs();

}  // namespace testing_support

#endif
