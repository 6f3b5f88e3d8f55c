// The resolver programs with one C library call made to misbehave by the
// fault-injection library, and signals raised in the middle of a retry.
//
// The fixture W is /tmp/rp.XXXXXX (14 characters).

#include "driver_lines.h"
#include "follow_lines.h"
#include "large_files.h"
#include "plain_lines.h"
#include "run_program.h"
#include "skip.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>

using namespace testing_support;

namespace {

// A directory in the fixture whose full name (47 characters) does not fit
// the resolver's buffer.
const std::string LONG_NAME(32, 'x');
// A name that fits but cannot be appended below W/d.
const std::string TOO_LONG(31, 'n');

const std::string PLAIN = REALPATH_PLAIN;
const std::string FOLLOW = REALPATH_FOLLOW;
const std::string FAULTS = FAULT_LIBRARY;

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.mkdir("d");
        w.symlink("d", "l");
        w.symlink("none/x", "d/bad");
        w.symlink("loop", "d/loop");
        w.mkdir(LONG_NAME);
        w.mkdir("secret", 0700);
        w.file("secret/f");
        W = w.path();
    }

    // Runs program with the fault, as effective user 65534 where as_nobody
    // says so. LeakSanitizer cannot run once the users differ. run() checks
    // the identity that the program ends with.
    RunResult run_with(const std::string &fault, bool as_nobody, const std::string &program,
                       const std::string &path, std::vector<int> blocked = {}, Stdout stdout_to = Stdout::PIPE,
                       bool ends_at_once = false)
    {
        std::vector<std::string> env = {"LD_PRELOAD=" + FAULTS, "PATHTRACE_FAULT=" + fault,
                                        "PATHTRACE_FAULT_PROGRAM=" + program.substr(program.rfind('/') + 1)};
        env.push_back(as_nobody ? "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"
                                : "ASAN_OPTIONS=verify_asan_link_order=0");
        if (as_nobody)
            env.push_back("PATHTRACE_EUID=65534");
        return run({program, path},
                   {.cwd = W, .env = env, .stdout_to = stdout_to, .blocked = blocked, .ends_at_once = ends_at_once});
    }

    // What the library reports at a normal exit after the identity, which
    // run() compares; no descriptor may be left. Where a call was made to
    // fail, how often it was refused.
    std::string at_exit(const std::string &cwd, const std::string &fault = "", int refused = 0) const
    {
        // The library's list leaves out valgrind's log, open in the program
        // under memcheck.
        std::string lines = "fault: cwd at exit " + cwd + "\n"
                            "fault: descriptors open at exit: none\n";
        const size_t colon = fault.find(':');
        if (colon != std::string::npos)
            lines += "fault: calls of " + fault.substr(0, colon) + " refused: " + std::to_string(refused) + "\n";
        return lines;
    }

    // One run of a table below: whole trace, each return to the start
    // directory with the user that made it, and the state at exit.
    struct Case {
        const char *name;
        std::string program;
        std::string path;
        std::string fault;
        std::string trace;                 // after the driver's lines
        std::vector<int> returns_made_as;  // AS_CALLER: the user the run started as
        std::string cwd_at_exit;           // relative to the fixture
        int refused = 0;                   // calls refused by a CALL:ERROR fault
    };
    static constexpr int AS_CALLER = -1;

    void expect_case(const Case &c, bool as_nobody)
    {
        SCOPED_TRACE(c.name);
        RunResult r = run_with(c.fault, as_nobody, c.program, c.path);
        std::string returns;
        for (int user : c.returns_made_as)
            returns += "fault: fchdir as user " +
                       std::to_string(user != AS_CALLER ? user : as_nobody ? 65534 : (int)geteuid()) + "\n";
        EXPECT_EQ(r.out, driver_lines(c.path) + c.trace);
        EXPECT_EQ(r.err, returns + at_exit(c.cwd_at_exit == "." ? W : w / c.cwd_at_exit, c.fault, c.refused));
        EXPECT_EQ(r.status, 0);
    }

    // secret/f resolved by the plain edition, the chdir into secret refused
    // and repeated.
    std::string secret_f_resolved() const
    {
        return driver_lines("secret/f") + plain::copied("secret/f") + plain::directory_part("secret", -1) +
               plain::appends("f", -1, W + "/secret");
    }

    // Plain edition: d examined as the last component.
    std::string plain_d_found() const
    {
        return plain::copied("d") + plain::last_component("d") + plain::examined("d", 0);
    }

    std::string plain_d_resolved() const { return plain::copied("d") + plain::enters("d", W + "/d"); }

    // d/TOO_LONG: d entered, the name too long to append.
    std::string plain_too_long() const
    {
        return plain::copied("d/" + TOO_LONG) + plain::directory_part("d") +
               plain::cannot_append(TOO_LONG, -1, W + "/d");
    }

    // LONG_NAME/: entered, then its name does not fit (getcwd, ERANGE).
    std::string plain_long_cwd() const
    {
        return plain::copied(LONG_NAME + "/") + plain::directory_part(LONG_NAME) + plain::last_component("") +
               plain::unnamed("", LONG_NAME);
    }

    // Link-following edition: d found as the last component and the result
    // of its chdir.
    std::string follow_d_entered(int result) const
    {
        return follow::pass() + follow::directory_found("d", 16877, result);
    }

    std::string follow_d_resolved() const { return follow_d_entered(0) + follow::no_join(W + "/d"); }

    // d entered, then the link bad found there.
    std::string follow_d_bad() const
    {
        return follow::pass("/bad") + follow::entering("d") + follow::examined("bad") + follow::mode(41471, "islnk");
    }

    std::string follow_too_long() const
    {
        return follow::pass("/" + TOO_LONG) + follow::entering("d") + follow::examined(TOO_LONG, -1, 2) +
               follow::too_long(W + "/d", TOO_LONG);
    }

    std::string follow_long_cwd() const
    {
        return follow::pass("/") + follow::entering(LONG_NAME) + follow::unnamed("");
    }

    // d/loop: the sixth link ends the resolution with ELOOP.
    std::string follow_sixth_link() const
    {
        std::string trace = follow::pass("/loop") + follow::entering("d") + follow::examined("loop") +
                            follow::mode(41471, "islnk");
        for (int i = 0; i < 5; i++)
            trace += follow::link_pass("loop");
        return trace;
    }

    TempDir w;
    std::string W;
};

// With no fault chosen the library passes every call on to the function
// that the program would have called: on a 32-bit build stat, lstat and
// open of a file past 4 GiB or 2038 go to their 64-bit forms.
TEST_F(Faults, WithoutAFaultEveryCallGoesWhereItWould)
{
    make_big(w / "big");
    make_late(w / "late");
    w.symlink("big", "to-big");
    for (const std::string &program : {PLAIN, FOLLOW}) {
        for (const char *name : {"big", "late", "to-big"}) {
            SCOPED_TRACE(program + " " + name);
            RunResult alone = run({program, name}, {.cwd = W});
            RunResult preloaded =
                run({program, name}, {.cwd = W,
                                      .env = {"LD_PRELOAD=" + FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0",
                                              "PATHTRACE_FAULT_PROGRAM=" + program.substr(program.rfind('/') + 1)}});
            EXPECT_EQ(preloaded.out, alone.out);
            EXPECT_EQ(preloaded.err, alone.err);
            EXPECT_EQ(preloaded.status, alone.status);
        }
    }
}

class IdentityFaultsAsRoot : public Faults {
protected:
    void SetUp() override
    {
        if (const std::string why = needs_root("switching the effective user to 65534 and back"); !why.empty())
            SKIP_TEST(why);
        Faults::SetUp();
    }
};

TEST_F(IdentityFaultsAsRoot, FailedReturnFromUserZeroStopsAtOnce)
{
    // The trace waits in the stream's buffer, which _exit does not write
    // out: a pipe gets nothing, a terminal (line by line) what came before
    // the refused chdir.
    const struct {
        std::string program;
        Stdout stdout_to;
        std::string out;
    } cases[] = {
        {PLAIN, Stdout::PIPE, ""},
        {FOLLOW, Stdout::PIPE, ""},
        {PLAIN, Stdout::TERMINAL,
         driver_lines("secret/f") + plain::copied("secret/f") + plain::directory_part("secret", -1)},
        {FOLLOW, Stdout::TERMINAL, driver_lines("secret/f") + follow::pass("/f") + follow::entering("secret")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program + (c.stdout_to == Stdout::TERMINAL ? " on a terminal" : " into a pipe"));
        RunResult r = run_with("seteuid-return", true, c.program, "secret/f", {}, c.stdout_to, true);
        EXPECT_EQ(r.out, c.out);
        // No file-system call follows, and no exit handler runs as user 0.
        EXPECT_EQ(r.err, c.program.substr(c.program.rfind('/') + 1) +
                             ": cannot return to the saved effective user: Operation not permitted\n");
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(IdentityFaultsAsRoot, RefusedSwitchToUserZeroRepeatsUnprivileged)
{
    RunResult r = run_with("seteuid-root", true, PLAIN, "secret/f");
    EXPECT_EQ(r.out, driver_lines("secret/f") + plain::copied("secret/f") + plain::directory_part("secret", -1) +
                         plain::directory_part_failed());
    // The failure was EACCES, so the return is repeated, as the same user.
    EXPECT_EQ(r.err, "fault: fchdir as user 65534\n"
                     "fault: fchdir as user 65534\n" +
                         at_exit(W));
    EXPECT_EQ(r.status, 0);
}

TEST_F(IdentityFaultsAsRoot, FailedDeferralLeavesTheCallersMask)
{
    RunResult r = run_with("sigprocmask", true, PLAIN, "secret/f", {SIGUSR1});
    EXPECT_EQ(r.out, secret_f_resolved());
    EXPECT_EQ(r.err, "fault: sigprocmask failed\n"
                     "fault: sigprocmask failed\n"
                     "fault: fchdir as user 65534\n" +
                         at_exit(W));
    EXPECT_EQ(r.status, 0);
}

TEST_F(IdentityFaultsAsRoot, SignalDuringTheRepeatWaitsForTheReturn)
{
    RunResult r = run_with("raise:" + std::to_string(SIGINT), true, PLAIN, "secret/f");
    EXPECT_EQ(r.err, "fault: raised " + std::to_string(SIGINT) + " as user 0\n"
                     "fault: euid back to 65534\n");
    EXPECT_EQ(r.status, 128 + SIGINT);
}

// Whether signal 64 ends a process that raises it: under qemu-user, which
// keeps it for itself, the raise fails.
bool sixty_four_ends_a_process()
{
    pid_t pid = fork();
    if (pid == 0) {
        signal(64, SIG_DFL);
        raise(64);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == 64;
}

// Where signal 64 cannot end a process, its raise is lost and the run goes
// on as without it.
TEST_F(IdentityFaultsAsRoot, SignalSixtyFourIsNotDeferred)
{
    RunResult r = run_with("raise:64", true, PLAIN, "secret/f");
    if (sixty_four_ends_a_process()) {
        EXPECT_EQ(r.err, "fault: raised 64 as user 0\n");
        EXPECT_EQ(r.status, 128 + 64);
    } else {
        EXPECT_EQ(r.out, secret_f_resolved());
        EXPECT_EQ(r.err, "fault: raised 64 as user 0\n"
                         "fault: euid back to 65534\n"
                         "fault: euid back to 65534\n"
                         "fault: fchdir as user 65534\n" +
                             at_exit(W));
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(IdentityFaultsAsRoot, SignalBlockedBeforeStaysBlocked)
{
    RunResult r = run_with("raise:" + std::to_string(SIGUSR1), true, PLAIN, "secret/f", {SIGUSR1});
    EXPECT_EQ(r.out, secret_f_resolved());
    // SIGUSR1 is 10 on most architectures, 16 on MIPS.
    EXPECT_EQ(r.err, "fault: raised " + std::to_string(SIGUSR1) + " as user 0\n"
                     "fault: euid back to 65534\n"
                     "fault: euid back to 65534\n"
                     "fault: fchdir as user 65534\n" +
                         at_exit(W));
    EXPECT_EQ(r.status, 0);
}

// Every way a resolution can fail, in both editions, returns to the start
// directory and closes it; only a failed return itself leaves the run
// elsewhere. None of these returns is refused, so none is repeated.
TEST_F(Faults, EveryFailureReturnsToTheStartAndClosesIt)
{
    const Case cases[] = {
        {"plain: directory part", PLAIN, "none/x", "none",
         plain::copied("none/x") + plain::directory_part("none", -1) + plain::directory_part_failed(),
         {AS_CALLER}, "."},
        {"plain: last component", PLAIN, "d", "chdir:EIO",
         plain_d_found() + plain::entered("d", -1) + plain::entry_failed(), {AS_CALLER}, ".", 1},
        {"plain: getcwd", PLAIN, LONG_NAME + "/", "none", plain_long_cwd(), {AS_CALLER}, "."},
        {"plain: too long", PLAIN, "d/" + TOO_LONG, "none", plain_too_long(), {AS_CALLER}, "."},
        {"plain: final return", PLAIN, "d", "fchdir:EIO", plain_d_resolved(), {AS_CALLER}, "d", 1},

        {"follow: directory part after a link", FOLLOW, "d/bad", "none",
         follow_d_bad() + follow::pass("/x") + follow::entering("none") + follow::entering_failed("none"),
         {AS_CALLER}, "."},
        {"follow: last component", FOLLOW, "d", "chdir:EIO", follow_d_entered(-1), {AS_CALLER}, ".", 1},
        {"follow: sixth link", FOLLOW, "d/loop", "none", follow_sixth_link(), {AS_CALLER}, "."},
        {"follow: readlink", FOLLOW, "d/bad", "readlink:EIO", follow_d_bad(), {AS_CALLER}, ".", 1},
        {"follow: getcwd", FOLLOW, LONG_NAME + "/", "none", follow_long_cwd(), {AS_CALLER}, "."},
        {"follow: too long", FOLLOW, "d/" + TOO_LONG, "none", follow_too_long(), {AS_CALLER}, "."},
        {"follow: final return", FOLLOW, "d", "fchdir:EIO", follow_d_resolved(), {AS_CALLER}, "d", 1},
    };
    for (const Case &c : cases)
        expect_case(c, false);
}

// A test of its own: under memcheck valgrind's allocator is preloaded before
// the fault library, whose calloc then never runs.
TEST_F(Faults, NoMemoryForTheLinkCopy)
{
    expect_case({"follow: no memory for the link copy", FOLLOW, "d/bad", "calloc", follow_d_bad(), {AS_CALLER}, "."},
                false);
}

// A call refused for any other reason than EACCES is not repeated, at any
// call site: the library counts each refusal. Each site is refused with an
// error numbered below EACCES and one above it, so that a comparison of
// order in place of equality fails a row.
TEST_F(Faults, OnlyAnAccessErrorIsRepeated)
{
    struct Site {
        const char *name;
        std::string program;
        std::string path;
        std::string call;
        const char *errors[2];  // below and above EACCES
        std::function<std::string(int error)> trace;
        int returns;  // returns to the start directory
        std::string cwd_at_exit;
    };
    const Site sites[] = {
        {"plain: the start directory", PLAIN, "d", "open", {"ENOENT", "EMFILE"}, [](int) { return ""; }, 0, "."},
        {"plain: the directory part", PLAIN, "d/none", "chdir", {"ENOENT", "ENOTDIR"},
         [](int) { return plain::copied("d/none") + plain::directory_part("d", -1) + plain::directory_part_failed(); },
         1, "."},
        {"plain: the stat of the last component", PLAIN, "d", "stat", {"ENOENT", "ENOTDIR"},
         [&](int) { return plain::copied("d") + plain::appends("d", -1, W); }, 1, "."},
        {"plain: the last component", PLAIN, "d", "chdir", {"ENOENT", "ENOTDIR"},
         [&](int) { return plain_d_found() + plain::entered("d", -1) + plain::entry_failed(); }, 1, "."},
        {"plain: getcwd", PLAIN, "d/none", "getcwd", {"ENOENT", "ERANGE"},
         [](int) {
             return plain::copied("d/none") + plain::directory_part("d") + plain::last_component("none") +
                    plain::examined("none", -1) + plain::unnamed("none", "d");
         },
         1, "."},
        {"plain: the final return", PLAIN, "d", "fchdir", {"EBADF", "ENOTDIR"},
         [&](int) { return plain_d_resolved(); }, 1, "d"},

        {"follow: the start directory", FOLLOW, "d", "open", {"ENOENT", "EMFILE"}, [](int) { return ""; }, 0, "."},
        {"follow: the directory part", FOLLOW, "d/none", "chdir", {"ENOENT", "ENOTDIR"},
         [](int) { return follow::pass("/none") + follow::entering("d") + follow::entering_failed("d"); }, 1, "."},
        {"follow: the lstat of the last component", FOLLOW, "d", "lstat", {"ENOENT", "ENOTDIR"},
         [&](int error) { return follow::pass() + follow::examined("d", -1, error) + follow::join(W, "d"); }, 1,
         "."},
        {"follow: readlink", FOLLOW, "l", "readlink", {"EIO", "EINVAL"}, [](int) { return follow::link_pass("l"); },
         1, "."},
        {"follow: the last component", FOLLOW, "d", "chdir", {"ENOENT", "ENOTDIR"},
         [&](int) { return follow_d_entered(-1); }, 1, "."},
        {"follow: getcwd", FOLLOW, "d/none", "getcwd", {"ENOENT", "ERANGE"},
         [](int) {
             return follow::pass("/none") + follow::entering("d") + follow::examined("none", -1, 2) +
                    follow::unnamed("none");
         },
         1, "."},
        {"follow: the final return", FOLLOW, "d", "fchdir", {"EBADF", "ENOTDIR"},
         [&](int) { return follow_d_resolved(); }, 1, "d"},
    };
    const std::map<std::string, int> numbers = {{"ENOENT", ENOENT}, {"EIO", EIO},       {"EBADF", EBADF},
                                                {"ENOTDIR", ENOTDIR}, {"EINVAL", EINVAL}, {"EMFILE", EMFILE},
                                                {"ERANGE", ERANGE}};
    for (const Site &site : sites) {
        for (const char *error : site.errors) {
            ASSERT_NE(numbers.at(error), EACCES);
            expect_case({site.name, site.program, site.path, site.call + ":" + error,
                         site.trace(numbers.at(error)), std::vector<int>(site.returns, AS_CALLER),
                         site.cwd_at_exit, 1},
                        false);
        }
    }
}

// A link whose text is empty leaves an empty last component: the directory
// that holds the link is the result.
TEST_F(Faults, EmptyLinkTextIsNoFailure)
{
    expect_case({"follow: empty link text", FOLLOW, "l", "readlink-empty",
                 follow::link_pass("l") + follow::pass() + follow::no_join(W), {AS_CALLER}, "."},
                false);
}

// A return refused with EACCES is repeated once as user 0. On the failure
// path errno still holds the failure's code, so a failure that was EACCES
// repeats the return even when it succeeded.
TEST_F(IdentityFaultsAsRoot, RefusedReturnIsRepeatedAsUserZero)
{
    const Case cases[] = {
        {"plain: refused last component, return repeated though it succeeded", PLAIN, "d", "chdir:EACCES",
         plain_d_found() + plain::entered("d", -1) + plain::entry_refused("d") + plain::entry_failed(),
         {AS_CALLER, 0}, ".", 2},
        {"follow: refused last component, return repeated though it succeeded", FOLLOW, "d", "chdir:EACCES",
         follow_d_entered(-1), {AS_CALLER, 0}, ".", 2},
        {"plain: failure path, refused return", PLAIN, "d/" + TOO_LONG, "fchdir:EACCES:unprivileged",
         plain_too_long(), {AS_CALLER, 0}, ".", 1},
        {"follow: failure path, refused return", FOLLOW, "d/" + TOO_LONG, "fchdir:EACCES:unprivileged",
         follow_too_long(), {AS_CALLER, 0}, ".", 1},
        {"plain: success path, refused return", PLAIN, "d", "fchdir:EACCES:unprivileged", plain_d_resolved(),
         {AS_CALLER, 0}, ".", 1},
        {"follow: success path, refused return", FOLLOW, "d", "fchdir:EACCES:unprivileged", follow_d_resolved(),
         {AS_CALLER, 0}, ".", 1},
        {"follow: success path, return refused again", FOLLOW, "d", "fchdir:EACCES", follow_d_resolved(),
         {AS_CALLER, 0}, "d", 2},
    };
    for (const Case &c : cases)
        expect_case(c, true);
}

// Only EACCES is repeated as user 0. Any repeat here would fail to return
// from user 0 and end the run with status 2.
TEST_F(IdentityFaultsAsRoot, OtherFailuresAreNotRepeated)
{
    const Case cases[] = {
        {"plain: stat fails with ELOOP", PLAIN, "d/loop", "seteuid-return",
         plain::copied("d/loop") + plain::directory_part("d") + plain::appends("loop", -1, W + "/d"),
         {AS_CALLER}, "."},
        {"plain: getcwd fails with ERANGE", PLAIN, LONG_NAME + "/", "seteuid-return", plain_long_cwd(),
         {AS_CALLER}, "."},
        {"follow: directory part fails with ELOOP", FOLLOW, "d/loop/x", "seteuid-return",
         follow::pass("/x") + follow::entering("d/loop") + follow::entering_failed("d/loop"), {AS_CALLER}, "."},
        {"follow: sixth link, ELOOP", FOLLOW, "d/loop", "seteuid-return", follow_sixth_link(), {AS_CALLER}, "."},
        {"follow: getcwd fails with ERANGE", FOLLOW, LONG_NAME + "/", "seteuid-return", follow_long_cwd(),
         {AS_CALLER}, "."},
    };
    for (const Case &c : cases)
        expect_case(c, true);
}

// getcwd refused with EACCES is repeated as user 0; only the plain edition
// traces the repeat's result.
TEST_F(IdentityFaultsAsRoot, RefusedGetcwdIsRepeatedAsUserZero)
{
    // A refused getcwd leaves the buffer as it was: the cut copy of the path.
    const std::string plain_before = plain::copied("d/none") + plain::directory_part("d") +
                                     plain::last_component("none") + plain::examined("none", -1) +
                                     plain::wbuf("none") + plain::named("d");
    const std::string follow_before = follow::pass("/none") + follow::entering("d") +
                                      follow::examined("none", -1, 2) + follow::wbuf("none") + follow::named(0);
    const Case cases[] = {
        {"plain: repeat succeeds", PLAIN, "d/none", "getcwd:EACCES:unprivileged",
         plain_before + plain::renamed(1) + plain::measured(W + "/d", "none") + plain::appended(W + "/d", "none"),
         {AS_CALLER}, ".", 1},
        {"follow: repeat succeeds", FOLLOW, "d/none", "getcwd:EACCES:unprivileged",
         follow_before + follow::measured(W + "/d", "none") + follow::appended(W + "/d", "none"), {AS_CALLER}, ".", 1},
        {"plain: refused again", PLAIN, "d/none", "getcwd:EACCES",
         plain_before + plain::renamed(0) + plain::not_named(), {AS_CALLER, 0}, ".", 2},
        {"follow: refused again", FOLLOW, "d/none", "getcwd:EACCES", follow_before + follow::not_named(),
         {AS_CALLER, 0}, ".", 2},
    };
    for (const Case &c : cases)
        expect_case(c, true);
}

}  // namespace
