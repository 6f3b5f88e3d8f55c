// The resolver programs with one C library call made to misbehave by the
// fault-injection library, and signals raised in the middle of a retry.

#include "driver_lines.h"
#include "large_files.h"
#include "replace_all.h"
#include "run_program.h"
#include "temp_dir.h"
#include "skip.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

using namespace testing_support;

namespace {

// A directory in the fixture whose full name (47 characters) does not fit
// the resolver's buffer.
const std::string LONG_NAME(32, 'x');
// A name that fits but cannot be appended below {W}/d.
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
    }

    // Runs program with the fault, as effective user 65534 where as_nobody
    // says so. LeakSanitizer cannot run once the users differ.
    RunResult run_with(const std::string &fault, bool as_nobody, const std::string &program,
                       const std::string &path, std::vector<int> blocked = {}, Stdout stdout_to = Stdout::PIPE)
    {
        std::vector<std::string> env = {"LD_PRELOAD=" + FAULTS, "PATHTRACE_FAULT=" + fault};
        env.push_back(as_nobody ? "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"
                                : "ASAN_OPTIONS=verify_asan_link_order=0");
        if (as_nobody)
            env.push_back("PATHTRACE_EUID=65534");
        return run({program, path},
                   {.cwd = w.path(), .env = env, .stdout_to = stdout_to, .blocked = blocked});
    }

    // What the library reports at a normal exit; no descriptor may be left.
    std::string at_exit(const std::string &cwd, bool usr1_blocked) const
    {
        return "fault: cwd at exit " + cwd + "\n"
               "fault: SIGUSR1 blocked at exit: " + (usr1_blocked ? "yes" : "no") + "\n"
               "fault: descriptors open at exit: none\n";
    }

    // One run of a table below: whole trace, each return to the start
    // directory with the user that made it, and the state at exit.
    struct Case {
        const char *name;
        std::string program;
        std::string path;
        std::string fault;
        std::string trace;                // after the driver's lines; {W} for the fixture
        std::vector<int> returns_made_as;  // AS_CALLER: the user the run started as
        std::string cwd_at_exit;          // relative to the fixture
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
        EXPECT_EQ(r.out, driver_lines(c.path) + replace_all(c.trace, "{W}", w.path()));
        EXPECT_EQ(r.err, returns + at_exit(c.cwd_at_exit == "." ? w.path() : w / c.cwd_at_exit, false));
        EXPECT_EQ(r.status, 0);
    }

    std::string secret_f_resolved() const
    {
        return driver_lines("secret/f") +
               "Before loop resolved = secret/f\n"
               "now resolved = secret\n"
               "result of chdir(secret) = -1\n"
               "Dealing with p = f\n"
               "lstat(f, &sb) = -1\n"
               "wbuf = f\n"
               "getcwd yields resolved = " + w.path() + "/secret\n"
               "rootd = 0\n"
               "strlen(resolved) + strlen(wbuf) + rootd + 1 = 23\n"
               "after strcat, resolved = " + w.path() + "/secret/f, strlen(resolved) = 23\n";
    }

    TempDir w;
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
            RunResult alone = run({program, name}, {.cwd = w.path()});
            RunResult preloaded =
                run({program, name}, {.cwd = w.path(),
                                      .env = {"LD_PRELOAD=" + FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0"}});
            EXPECT_EQ(preloaded.out, alone.out);
            EXPECT_EQ(preloaded.err, alone.err);
            EXPECT_EQ(preloaded.status, alone.status);
        }
    }
}

class IdentityFaults : public Faults {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            SKIP_TEST(needs_root("switching the effective user to 65534 and back"));
        Faults::SetUp();
    }
};

TEST_F(IdentityFaults, FailedReturnFromUserZeroStopsAtOnce)
{
    // The trace waits in the stream's buffer, which _exit does not write
    // out: a pipe gets nothing, a terminal (line by line) what came before
    // the refused chdir.
    const struct {
        std::string program;
        bool terminal;
        std::string out;
    } cases[] = {
        {PLAIN, false, ""},
        {FOLLOW, false, ""},
        {PLAIN, true,
         driver_lines("secret/f") +
             "Before loop resolved = secret/f\n"
             "now resolved = secret\n"
             "result of chdir(secret) = -1\n"},
        {FOLLOW, true,
         driver_lines("secret/f") +
             "q inside LOOP = /f\n"
             "trying to chdir(secret)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program + (c.terminal ? " on a terminal" : " into a pipe"));
        RunResult r = run_with("seteuid-return", true, c.program, "secret/f", {}, c.terminal ? Stdout::TERMINAL : Stdout::PIPE);
        EXPECT_EQ(r.out, c.out);
        // No file-system call follows, and no exit handler runs as user 0.
        EXPECT_EQ(r.err, c.program.substr(c.program.rfind('/') + 1) +
                             ": cannot return to the saved effective user: Operation not permitted\n");
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(IdentityFaults, RefusedSwitchToUserZeroRepeatsUnprivileged)
{
    RunResult r = run_with("seteuid-root", true, PLAIN, "secret/f");
    EXPECT_EQ(r.out, driver_lines("secret/f") +
                         "Before loop resolved = secret/f\n"
                         "now resolved = secret\n"
                         "result of chdir(secret) = -1\n"
                         "Going to err1..\n"
                         "fchdir(fd) completed\n");
    // The failure was EACCES, so the return is repeated, as the same user.
    EXPECT_EQ(r.err, "fault: fchdir as user 65534\n"
                     "fault: fchdir as user 65534\n" +
                         at_exit(w.path(), false));
    EXPECT_EQ(r.status, 0);
}

TEST_F(IdentityFaults, FailedDeferralLeavesTheCallersMask)
{
    RunResult r = run_with("sigprocmask", true, PLAIN, "secret/f", {SIGUSR1});
    EXPECT_EQ(r.out, secret_f_resolved());
    EXPECT_EQ(r.err, "fault: sigprocmask failed\n"
                     "fault: sigprocmask failed\n"
                     "fault: fchdir as user 65534\n" +
                         at_exit(w.path(), true));
    EXPECT_EQ(r.status, 0);
}

TEST_F(IdentityFaults, SignalDuringTheRepeatWaitsForTheReturn)
{
    RunResult r = run_with("raise:" + std::to_string(SIGINT), true, PLAIN,
                           "secret/f");
    EXPECT_EQ(r.err, "fault: raised 2 as user 0\n"
                     "fault: euid back to 65534\n");
    EXPECT_EQ(r.status, 128 + SIGINT);
}

TEST_F(IdentityFaults, SignalSixtyFourIsNotDeferred)
{
    RunResult r = run_with("raise:64", true, PLAIN, "secret/f");
    EXPECT_EQ(r.err, "fault: raised 64 as user 0\n");
    EXPECT_EQ(r.status, 128 + 64);
}

TEST_F(IdentityFaults, SignalBlockedBeforeStaysBlocked)
{
    RunResult r = run_with("raise:" + std::to_string(SIGUSR1), true, PLAIN,
                           "secret/f", {SIGUSR1});
    EXPECT_EQ(r.out, secret_f_resolved());
    EXPECT_EQ(r.err, "fault: raised 10 as user 0\n"
                     "fault: euid back to 65534\n"
                     "fault: euid back to 65534\n"
                     "fault: fchdir as user 65534\n" +
                         at_exit(w.path(), true));
    EXPECT_EQ(r.status, 0);
}

// Plain edition: d entered as the last component.
const std::string PLAIN_D_ENTERED = "Before loop resolved = d\n"
                                    "Dealing with p = d\n"
                                    "lstat(d, &sb) = 0\n"
                                    "changed dir to d\n";
// Link-following edition: the lstat of d, up to its chdir.
const std::string FOLLOW_D_FOUND = "q inside LOOP = (null)\n"
                                   "trying to lstat d\n"
                                   "Resultcode = 0\n"
                                   "errno=0\n"
                                   "sb.st_mode=16877\n"
                                   "isdir\n"
                                   "S_ISDIR..\n";
// Link-following edition: d entered, then the link bad found there.
const std::string FOLLOW_D_BAD = "q inside LOOP = /bad\n"
                                 "trying to chdir(d)\n"
                                 "trying to lstat bad\n"
                                 "Resultcode = 0\n"
                                 "errno=0\n"
                                 "sb.st_mode=41471\n"
                                 "islnk\n";
const std::string FOLLOW_LOOP = "q inside LOOP = (null)\n"
                                "trying to lstat loop\n"
                                "Resultcode = 0\n"
                                "errno=0\n"
                                "sb.st_mode=41471\n"
                                "islnk\n";
const std::string PLAIN_TOO_LONG = "Before loop resolved = d/" + TOO_LONG + "\n"
                                   "now resolved = d\n"
                                   "result of chdir(d) = 0\n"
                                   "Dealing with p = " + TOO_LONG + "\n"
                                   "lstat(" + TOO_LONG + ", &sb) = -1\n"
                                   "wbuf = " + TOO_LONG + "\n"
                                   "getcwd yields resolved = {W}/d\n"
                                   "rootd = 0\n"
                                   "strlen(resolved) + strlen(wbuf) + rootd + 1 = 48\n"
                                   "resolved path too long!\n"
                                   "fchdir(fd) completed\n";
const std::string FOLLOW_TOO_LONG = "q inside LOOP = /" + TOO_LONG + "\n"
                                    "trying to chdir(d)\n"
                                    "trying to lstat " + TOO_LONG + "\n"
                                    "Resultcode = -1\n"
                                    "errno=2\n"
                                    "wbuf now contains " + TOO_LONG + "\n"
                                    "getcwd: resultcode = 1\n"
                                    "resolved(16) = {W}/d\n"
                                    "wbuf(31) = " + TOO_LONG + " \n"
                                    "rootd=0\n"
                                    "strlen(resolved) + strlen(wbuf) + rootd + 1 = 48\n"
                                    "resolved path too long!\n";
const std::string PLAIN_D_RESOLVED = PLAIN_D_ENTERED +
                                     "resultcode = 0\n"
                                     "wbuf = \n"
                                     "getcwd yields resolved = {W}/d\n"
                                     "rootd = 0\n"
                                     "strlen(resolved) + strlen(wbuf) + rootd + 1 = 17\n";
const std::string FOLLOW_D_RESOLVED = FOLLOW_D_FOUND +
                                      "chdir(d) = resultcode = 0\n"
                                      "wbuf now contains \n"
                                      "getcwd: resultcode = 1\n"
                                      "resolved(16) = {W}/d\n"
                                      "wbuf(0) =  \n"
                                      "rootd=0\n"
                                      "strlen(resolved) + strlen(wbuf) + rootd + 1 = 17\n";

// The current directory's name does not fit: getcwd fails with ERANGE.
const std::string PLAIN_LONG_CWD = "Before loop resolved = " + LONG_NAME + "/\n"
                                   "now resolved = " + LONG_NAME + "\n"
                                   "result of chdir(" + LONG_NAME + ") = 0\n"
                                   "Dealing with p = \n"
                                   "wbuf = \n"
                                   "getcwd yields resolved = " + LONG_NAME + "\n"
                                   "resultcode was 0, going to err1\n"
                                   "fchdir(fd) completed\n";
const std::string FOLLOW_LONG_CWD = "q inside LOOP = /\n"
                                    "trying to chdir(" + LONG_NAME + ")\n"
                                    "wbuf now contains \n"
                                    "getcwd: resultcode = 0\n"
                                    "going to err1.. resultcode = 0\n";
// d/loop: the sixth link ends the resolution with ELOOP.
const std::string FOLLOW_SIXTH_LINK = "q inside LOOP = /loop\n"
                                      "trying to chdir(d)\n"
                                      "trying to lstat loop\n"
                                      "Resultcode = 0\n"
                                      "errno=0\n"
                                      "sb.st_mode=41471\n"
                                      "islnk\n" +
                                      FOLLOW_LOOP + FOLLOW_LOOP + FOLLOW_LOOP + FOLLOW_LOOP + FOLLOW_LOOP;

// Every way a resolution can fail, in both editions, returns to the start
// directory and closes it; only a failed return itself leaves the run
// elsewhere. None of these returns is refused, so none is repeated.
TEST_F(Faults, EveryFailureReturnsToTheStartAndClosesIt)
{
    const Case cases[] = {
        {"plain: directory part", PLAIN, "none/x", "none",
         "Before loop resolved = none/x\n"
         "now resolved = none\n"
         "result of chdir(none) = -1\n"
         "Going to err1..\n"
         "fchdir(fd) completed\n",
         {AS_CALLER}, "."},
        {"plain: last component", PLAIN, "d", "chdir:EIO",
         PLAIN_D_ENTERED +
             "resultcode = -1\n"
             "resultcode = -1 in S_ISDIR\n"
             "fchdir(fd) completed\n",
         {AS_CALLER}, "."},
        {"plain: getcwd", PLAIN, LONG_NAME + "/", "none", PLAIN_LONG_CWD, {AS_CALLER}, "."},
        {"plain: too long", PLAIN, "d/" + TOO_LONG, "none", PLAIN_TOO_LONG, {AS_CALLER}, "."},
        {"plain: final return", PLAIN, "d", "fchdir:EIO", PLAIN_D_RESOLVED, {AS_CALLER}, "d"},

        {"follow: directory part after a link", FOLLOW, "d/bad", "none",
         FOLLOW_D_BAD +
             "q inside LOOP = /x\n"
             "trying to chdir(none)\n"
             "error occurred while trying to chdir(none)\n",
         {AS_CALLER}, "."},
        {"follow: last component", FOLLOW, "d", "chdir:EIO",
         FOLLOW_D_FOUND + "chdir(d) = resultcode = -1\n", {AS_CALLER}, "."},
        {"follow: sixth link", FOLLOW, "d/loop", "none", FOLLOW_SIXTH_LINK, {AS_CALLER}, "."},
        {"follow: no memory for the link copy", FOLLOW, "d/bad", "calloc", FOLLOW_D_BAD, {AS_CALLER}, "."},
        {"follow: readlink", FOLLOW, "d/bad", "readlink:EIO", FOLLOW_D_BAD, {AS_CALLER}, "."},
        {"follow: getcwd", FOLLOW, LONG_NAME + "/", "none", FOLLOW_LONG_CWD, {AS_CALLER}, "."},
        {"follow: too long", FOLLOW, "d/" + TOO_LONG, "none", FOLLOW_TOO_LONG, {AS_CALLER}, "."},
        {"follow: final return", FOLLOW, "d", "fchdir:EIO", FOLLOW_D_RESOLVED, {AS_CALLER}, "d"},
    };
    for (const Case &c : cases)
        expect_case(c, false);
}

// A return refused with EACCES is repeated once as user 0. On the failure
// path errno still holds the failure's code, so a failure that was EACCES
// repeats the return even when it succeeded.
TEST_F(IdentityFaults, RefusedReturnIsRepeatedAsUserZero)
{
    const Case cases[] = {
        {"plain: refused last component, return repeated though it succeeded", PLAIN, "d",
         "chdir:EACCES",
         PLAIN_D_ENTERED +
             "resultcode = -1\n"
             "had an access error while chdir'ing to d\n"
             "resultcode = -1 in S_ISDIR\n"
             "fchdir(fd) completed\n",
         {AS_CALLER, 0}, "."},
        {"follow: refused last component, return repeated though it succeeded", FOLLOW, "d",
         "chdir:EACCES", FOLLOW_D_FOUND + "chdir(d) = resultcode = -1\n", {AS_CALLER, 0}, "."},
        {"plain: failure path, refused return", PLAIN, "d/" + TOO_LONG, "fchdir:EACCES:unprivileged",
         PLAIN_TOO_LONG, {AS_CALLER, 0}, "."},
        {"follow: failure path, refused return", FOLLOW, "d/" + TOO_LONG, "fchdir:EACCES:unprivileged",
         FOLLOW_TOO_LONG, {AS_CALLER, 0}, "."},
        {"plain: success path, refused return", PLAIN, "d", "fchdir:EACCES:unprivileged",
         PLAIN_D_RESOLVED, {AS_CALLER, 0}, "."},
        {"follow: success path, refused return", FOLLOW, "d", "fchdir:EACCES:unprivileged",
         FOLLOW_D_RESOLVED, {AS_CALLER, 0}, "."},
        {"follow: success path, return refused again", FOLLOW, "d", "fchdir:EACCES",
         FOLLOW_D_RESOLVED, {AS_CALLER, 0}, "d"},
    };
    for (const Case &c : cases)
        expect_case(c, true);
}

// Only EACCES is repeated as user 0. Any repeat here would fail to return
// from user 0 and end the run with status 2.
TEST_F(IdentityFaults, OtherFailuresAreNotRepeated)
{
    const Case cases[] = {
        {"plain: stat fails with ELOOP", PLAIN, "d/loop", "seteuid-return",
         "Before loop resolved = d/loop\n"
         "now resolved = d\n"
         "result of chdir(d) = 0\n"
         "Dealing with p = loop\n"
         "lstat(loop, &sb) = -1\n"
         "wbuf = loop\n"
         "getcwd yields resolved = {W}/d\n"
         "rootd = 0\n"
         "strlen(resolved) + strlen(wbuf) + rootd + 1 = 21\n"
         "after strcat, resolved = {W}/d/loop, strlen(resolved) = 21\n",
         {AS_CALLER}, "."},
        {"plain: getcwd fails with ERANGE", PLAIN, LONG_NAME + "/", "seteuid-return", PLAIN_LONG_CWD,
         {AS_CALLER}, "."},
        {"follow: directory part fails with ELOOP", FOLLOW, "d/loop/x", "seteuid-return",
         "q inside LOOP = /x\n"
         "trying to chdir(d/loop)\n"
         "error occurred while trying to chdir(d/loop)\n",
         {AS_CALLER}, "."},
        {"follow: sixth link, ELOOP", FOLLOW, "d/loop", "seteuid-return", FOLLOW_SIXTH_LINK,
         {AS_CALLER}, "."},
        {"follow: getcwd fails with ERANGE", FOLLOW, LONG_NAME + "/", "seteuid-return", FOLLOW_LONG_CWD,
         {AS_CALLER}, "."},
    };
    for (const Case &c : cases)
        expect_case(c, true);
}

// getcwd refused with EACCES is repeated as user 0; only the plain edition
// traces the repeat's result.
TEST_F(IdentityFaults, RefusedGetcwdIsRepeatedAsUserZero)
{
    // A refused getcwd leaves the buffer as it was: the cut copy of the path.
    const std::string plain_before = "Before loop resolved = d/none\n"
                                     "now resolved = d\n"
                                     "result of chdir(d) = 0\n"
                                     "Dealing with p = none\n"
                                     "lstat(none, &sb) = -1\n"
                                     "wbuf = none\n"
                                     "getcwd yields resolved = d\n";
    const std::string follow_before = "q inside LOOP = /none\n"
                                      "trying to chdir(d)\n"
                                      "trying to lstat none\n"
                                      "Resultcode = -1\n"
                                      "errno=2\n"
                                      "wbuf now contains none\n"
                                      "getcwd: resultcode = 0\n";
    const Case cases[] = {
        {"plain: repeat succeeds", PLAIN, "d/none", "getcwd:EACCES:unprivileged",
         plain_before +
             "getcwd gives resultcode = 1\n"
             "rootd = 0\n"
             "strlen(resolved) + strlen(wbuf) + rootd + 1 = 21\n"
             "after strcat, resolved = {W}/d/none, strlen(resolved) = 21\n",
         {AS_CALLER}, "."},
        {"follow: repeat succeeds", FOLLOW, "d/none", "getcwd:EACCES:unprivileged",
         follow_before +
             "resolved(16) = {W}/d\n"
             "wbuf(4) = none \n"
             "rootd=0\n"
             "strlen(resolved) + strlen(wbuf) + rootd + 1 = 21\n"
             "resolved={W}/d/  len=17 \n"
             "wbuf=none  len=4 \n"
             "after strcat, resolved = {W}/d/none, strlen(resolved) = 21\n",
         {AS_CALLER}, "."},
        {"plain: refused again", PLAIN, "d/none", "getcwd:EACCES",
         plain_before +
             "getcwd gives resultcode = 0\n"
             "resultcode was 0, going to err1\n"
             "fchdir(fd) completed\n",
         {AS_CALLER, 0}, "."},
        {"follow: refused again", FOLLOW, "d/none", "getcwd:EACCES",
         follow_before + "going to err1.. resultcode = 0\n", {AS_CALLER, 0}, "."},
    };
    for (const Case &c : cases)
        expect_case(c, true);
}

}  // namespace
