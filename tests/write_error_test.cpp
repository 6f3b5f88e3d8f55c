// Every program on a standard output whose writes fail: the message names
// the first failure, never a later one, nor an errno that a call left
// behind without failing the output. strace refuses the first write (EPERM)
// or the look at standard output (fstat); the writes after it go to the
// full device (ENOSPC).

#include "identity_at_exit.h"
#include "run_program.h"
#include "skip.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

struct Case {
    const char *name;
    std::vector<std::string> argv;
    std::vector<std::string> launcher;
    std::string stdout_file;  // "" for the full device
    std::string err;          // the whole of standard error
    int status;
    // The fault library is preloaded into a program that may switch users
    // (a resolver): it must end with the caller's identity.
    bool keeps_identity = false;
};

// strace with one call refused on standard output, which it recognises by
// the file it is; env is added to the environment of the program alone.
std::vector<std::string> refusing(const std::string &stdout_file, const std::string &injection,
                                  const std::vector<std::string> &env = {})
{
    std::vector<std::string> strace = {"strace", "-f", "-qq", "-o", "/dev/null", "-P", stdout_file,
                                       "-e", "inject=" + injection};
    for (const std::string &entry : env)
        strace.insert(strace.end(), {"-E", entry});
    return strace;
}

std::string write_error(const std::string &program, int error)
{
    return program + ": write error: " + strerror(error) + "\n";
}

class WriteError : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/strace", X_OK) != 0)
            SKIP_TEST(std::string("refusing calls needs /usr/bin/strace: ") + strerror(errno));
        w.mkdir("d");
        w.file("pathfile", "/usr");
    }

    void expect_case(const Case &c)
    {
        SCOPED_TRACE(c.name);
        const std::string out = c.stdout_file.empty() ? "/dev/full" : w / c.stdout_file;
        // In an asan build: a preloaded library comes before the sanitizer
        // runtime, and LeakSanitizer cannot run under strace (ptrace).
        const std::string asan = c.launcher.empty() ? "ASAN_OPTIONS=verify_asan_link_order=0"
                                                    : "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";
        const RunOptions options = {
            .cwd = w.path(), .env = {asan}, .stdout_to = Stdout::FILE, .stdout_file = out, .launcher = c.launcher};
        RunResult r = c.keeps_identity ? run_keeping_identity(c.argv, options) : run(c.argv, options);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ(c.status, r.status);
    }

    // Each program with arguments that make it trace a few lines.
    std::vector<std::vector<std::string>> programs() const
    {
        return {{REALPATH_PLAIN, "d/none"}, {REALPATH_FOLLOW, "d/none"}, {MAPPED_PATH_PATHFILE},
                {MAPPED_PATH_NAMED, w / "pathfile"}, {TRACE_FLAGS, "-d", "1-5"}};
    }

    TempDir w;
};

std::string name_of(const std::string &program)
{
    return program.substr(program.rfind('/') + 1);
}

TEST_F(WriteError, TheFirstFailureIsNamed)
{
    std::vector<Case> cases = {
        // The lines of the first -d are written out in one write, before
        // the second -d makes the output unbuffered.
        {"refused, then a full device", {TRACE_FLAGS, "-d", "1", "-d", "2"},
         refusing("/dev/full", "write:error=EPERM:when=1"), "", write_error("trace-flags", EPERM), 1},
        {"a -d that prints nothing, then a full device", {TRACE_FLAGS, "-d", "5-1", "-d", "1"}, {}, "",
         write_error("trace-flags", ENOSPC), 1},
    };
    for (const auto &argv : programs()) {
        const std::string program = name_of(argv[0]);
        // The C library looks at standard output before its first write and
        // goes on when it may not.
        cases.push_back({"refused fstat of standard output, then a full device", argv,
                         refusing("/dev/full", "%%stat:error=EACCES:when=1"), "", write_error(program, ENOSPC), 1});
        cases.push_back({"refused fstat of standard output, which takes the trace", argv,
                         refusing(w / "out", "%%stat:error=EACCES:when=1"), "out", "", 0});
    }
    // The missing name leaves ENOENT in errno while the trace goes on.
    for (const char *program : {REALPATH_PLAIN, REALPATH_FOLLOW})
        cases.push_back({"a missing last component, on a full device", {program, "d/none"}, {}, "",
                         write_error(name_of(program), ENOSPC), 1});
    for (const Case &c : cases)
        expect_case(c);
}

// A failed write to standard error leaves its errno behind: getopt's
// diagnostic about -x is refused (EPERM), the line of the first -d reaches
// the file, and the second goes past the file size limit (EFBIG, SIGXFSZ
// ignored). The message names that failure of standard output.
TEST_F(WriteError, AFailedDiagnosticIsNoFailureOfTheTrace)
{
    if (access("/usr/bin/prlimit", X_OK) != 0)
        SKIP_TEST(std::string("limiting the file size needs /usr/bin/prlimit: ") + strerror(errno));
    // The trace is appended to a file that lacks one line of the limit,
    // which is high enough for the files that a program of the coverage
    // build writes at exit.
    constexpr size_t FILLED = 1 << 20;
    const std::string line = "index = 1\n";
    w.file("out", std::string(FILLED, '.'));
    // The first write of the program is the diagnostic: there is no path to
    // refuse it by (standard error is a pipe), and under memcheck
    // valgrind's own writes come first, so this test is left out there.
    const std::vector<std::string> launcher = {
        "prlimit", "--fsize=" + std::to_string(FILLED + line.size()), "strace", "-f", "-qq", "-o", "/dev/null",
        "-e", "inject=write:error=EPERM:when=1"};
    RunResult r = run({TRACE_FLAGS, "-x", "-d", "1", "-d", "2"},
                      {.cwd = w.path(), .env = {"ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"},
                       .stdout_to = Stdout::APPEND, .stdout_file = w / "out", .ignored = {SIGXFSZ},
                       .launcher = launcher});
    EXPECT_EQ(write_error("trace-flags", EFBIG), r.err);
    EXPECT_EQ(1, r.status);
    std::ifstream out(w / "out");
    out.seekg(FILLED);
    EXPECT_EQ(line, std::string(std::istreambuf_iterator<char>(out), {}));
}

#ifdef FAULT_LIBRARY
// The fault library, preloaded, gives the resolvers and the mapped-path
// programs a stream buffer small enough to need several writes.
TEST_F(WriteError, TheFirstFailureIsNamedThroughASmallBuffer)
{
    for (const auto &argv : programs()) {
        const std::string program = name_of(argv[0]);
        if (program != "trace-flags")
            expect_case({"refused, then a full device", argv,
                         refusing("/dev/full", "write:error=EPERM:when=1",
                                  {"LD_PRELOAD=" FAULT_LIBRARY, "PATHTRACE_STDOUT_BUFFER=64",
                                   "PATHTRACE_FAULT_PROGRAM=" + program}),
                         "", write_error(program, EPERM), 1, program.rfind("realpath-", 0) == 0});
    }
}
#endif

}  // namespace
