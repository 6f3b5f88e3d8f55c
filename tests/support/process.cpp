/*
 * Runs programs and callbacks in child processes for the tests, and supplies the identities and
 * temporary directories they need. run starts a command line, gathers its output until both
 * streams end, then reaps it; when PATHTRACE_MEMCHECK is set, the command goes behind valgrind and
 * its log is checked after the exit. in_child forks without exec and sends the child's failures
 * back through a pipe. The setpriv prefixes are joined to a command with operator+ and passed to
 * run, after the matching check has shown that they work here. Setup errors are recorded as test
 * failures rather than thrown.
 */
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace testing_support {

// The variable counts as set even when its value is empty.
static bool memcheck()
{
    return getenv("PATHTRACE_MEMCHECK") != nullptr;
}

// Folds a wait status into one number, as a shell does: exit(3) gives 3 and SIGKILL gives 128 + 9
// = 137. An exit status of 137 looks the same, so a caller that must tell them apart has to ask
// WIFSIGNALED.
static int decode_status(int wstatus)
{
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        return 128 + WTERMSIG(wstatus);
    return -1;
}

// Where valgrind writes its logs: a directory of this process's own, made
// fresh by mkdtemp and checked to be a real directory that only this user
// may enter, so that nobody can plant a link or a file in the way of a log.
// Removed, emptied by then, when the process ends. "" when none can be had.
class MemcheckLogs {
public:
    // Made on first use, so runs without valgrind create nothing. made_ is set before the attempt:
    // a failure is reported once, and later calls return "".
    const std::string &directory()
    {
        if (!made_) {
            made_ = true;
            make();
        }
        return directory_;
    }

    // rmdir removes only an empty directory, so it depends on check_memcheck_log having unlinked
    // each log. Forked children that leave by _exit or exec do not come here, and so do not remove
    // the parent's directory.
    ~MemcheckLogs()
    {
        if (!directory_.empty())
            rmdir(directory_.c_str());
    }

private:
    void make()
    {
        // A relative TMPDIR is passed over: run may change the program's directory before valgrind
        // opens its log, and the path would then lead elsewhere.
        const char *base = getenv("TMPDIR");
        std::string name = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") +
                           "/pathtrace-memcheck.XXXXXX";
        if (mkdtemp(name.data()) == nullptr) {
            ADD_FAILURE() << "memcheck logs: mkdtemp " << name << ": " << strerror(errno);
            return;
        }
        // lstat does not follow a link, and the mask 07777 takes in the set-ID and sticky bits, so
        // the mode must be 0700 exactly.
        struct stat made;
        if (lstat(name.c_str(), &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != geteuid() ||
            (made.st_mode & 07777) != 0700) {
            ADD_FAILURE() << "memcheck logs: " << name
                          << " is not a directory of mode 0700 owned by this user";
            rmdir(name.c_str());
            return;
        }
        // Set only after the checks, so a non-empty directory_ is always one that passed them.
        directory_ = name;
    }

    bool made_ = false;
    std::string directory_;
};

static MemcheckLogs memcheck_logs;

// valgrind replaces %p in --log-file with its process ID. exec keeps the ID that fork returned, so
// the log of child 4321 is log.4321.
static std::string memcheck_log(pid_t pid)
{
    return memcheck_logs.directory() + "/log." + std::to_string(pid);
}

// The command line itself, or under memcheck the same behind valgrind.
static std::vector<std::string> command_line(const std::vector<std::string> &argv)
{
    if (!memcheck())
        return argv;
    // Blocks still reachable when a signal ends a run are no leak.
    std::vector<std::string> wrapped = {"valgrind", "-q", "--leak-check=full",
                                        "--show-leak-kinds=definite,indirect,possible",
                                        "--track-fds=yes",
                                        "--log-file=" + memcheck_logs.directory() + "/log.%p"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// valgrind lists the descriptors open at exit, its own log among them as
// inherited (the program starts with 0 to 2 only); anything else in the log
// is a finding.
static void check_memcheck_log(pid_t pid)
{
    if (!memcheck())
        return;
    const std::string name = memcheck_log(pid);
    std::ifstream in(name);
    if (!in) {
        ADD_FAILURE() << "memcheck: no valgrind log to read at " << name << ": " << strerror(errno);
        return;
    }
    // Takes off valgrind's line prefix: "==4321== Invalid read" becomes "Invalid read", and a line
    // of the prefix alone becomes empty.
    const std::regex prefix("^==[0-9]+== ?");
    std::string line;
    std::string findings;
    std::string open_descriptor;
    while (std::getline(in, line)) {
        std::string text = std::regex_replace(line, prefix, "");
        if (text.empty() || text.rfind("FILE DESCRIPTORS:", 0) == 0)
            continue;
        // A descriptor is described over two lines, and only the second tells where it came from.
        // The first is held in open_descriptor until the next line that is not empty decides
        // whether the pair is a finding.
        if (text.rfind("Open file descriptor", 0) == 0) {
            open_descriptor = text;
            continue;
        }
        if (!open_descriptor.empty()) {
            bool inherited = text.find("<inherited from parent>") != std::string::npos;
            if (!inherited)
                findings += open_descriptor + "\n" + text + "\n";
            open_descriptor.clear();
            continue;
        }
        findings += text + "\n";
    }
    // Unlinked before the check, so that the log directory can be removed even after findings;
    // their text is already in the message.
    unlink(name.c_str());
    EXPECT_EQ(findings, "") << "memcheck findings in " << name;
}

// A pseudo-terminal whose output passes unchanged (no newline mapping), so
// that what a program writes there can be compared byte for byte. Returns
// false, the test failed, when none can be had.
static bool open_terminal(int &master, int &slave)
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal. The slave can
    // be opened only after grantpt and unlockpt.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "pseudo-terminal: " << strerror(errno);
        return false;
    }
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios modes;
    if (slave < 0 || tcgetattr(slave, &modes) != 0) {
        ADD_FAILURE() << "pseudo-terminal: " << strerror(errno);
        return false;
    }
    // With OPOST on, a "\n" from the program could be read from the master as "\r\n".
    modes.c_oflag &= ~(tcflag_t)OPOST;
    if (tcsetattr(slave, TCSANOW, &modes) != 0) {
        ADD_FAILURE() << "pseudo-terminal: " << strerror(errno);
        return false;
    }
    return true;
}

// Runs argv to its end and returns its output and status. A child that cannot set up its
// descriptors or directory exits with 126, and one that cannot execute the program with 127, so
// these two may come from here and not from the program. If the parent's own setup fails, the test
// fails and the result is returned as it was initialised.
RunResult run(const std::vector<std::string> &argv, const RunOptions &options)
{
    RunResult result;
    int out_pipe[2];
    int err_pipe[2];
    int terminal_slave = -1;

    // Made before the fork, so that the log directory is this process's.
    if (memcheck() && memcheck_logs.directory().empty())
        return result;
    const std::vector<std::string> line = command_line(argv);

    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return result;
    }
    if (options.terminal) {
        // The program writes to the slave; its output is read from the
        // master, which reads as ended (EIO) once the program has gone.
        close(out_pipe[0]);
        // The master takes the place of the pipe's read end, so the loop below reads a terminal
        // and a pipe alike.
        if (!open_terminal(out_pipe[0], terminal_slave))
            return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The input and output files are opened before the chdir below, so relative names are
        // taken from the caller's directory, not from options.cwd.
        int in = open(options.input_file.empty() ? "/dev/null" : options.input_file.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0)
            _exit(126);
        if (options.broken_pipe) {
            // A pipe whose read end is already closed: the program's first write to stdout raises
            // SIGPIPE, or fails with EPIPE if it ignores the signal.
            int unread[2];
            if (pipe(unread) != 0 || close(unread[0]) != 0 || dup2(unread[1], 1) < 0)
                _exit(126);
        } else if (options.terminal) {
            if (dup2(terminal_slave, 1) < 0)
                _exit(126);
        } else if (!options.stdout_file.empty()) {
            int fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(126);
        } else if (dup2(out_pipe[1], 1) < 0) {
            _exit(126);
        }
        // Must follow the redirection of stdout: with merge_stderr, descriptor 2 becomes a copy of
        // wherever 1 now leads. The error pipe then simply ends without data.
        if (dup2(options.merge_stderr ? 1 : err_pipe[1], 2) < 0)
            _exit(126);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        // putenv keeps the pointer and does not copy the text; the strings in options outlive the
        // exec, so that is enough.
        for (const std::string &entry : options.env)
            putenv(const_cast<char *>(entry.c_str()));
        // Nothing is opened between here and the exec, so descriptor 0 is still free when the
        // program starts.
        if (options.stdin_closed)
            close(0);
        // Ignored signals and the signal mask both survive exec. The default action is restored
        // and the mask replaced, not extended, so that the program does not depend on how the
        // tests were started.
        signal(SIGPIPE, SIG_DFL);
        sigset_t mask;
        sigemptyset(&mask);
        for (int signo : options.blocked)
            sigaddset(&mask, signo);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        // The program starts with descriptors 0 to 2 at most, whatever the test process had open.
        // The log check relies on this when it takes an inherited descriptor for valgrind's own.
        close_range(3, ~0U, 0);
        std::vector<char *> args;
        for (const std::string &arg : line)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent's copies of the write ends must go, or the reads below would never see the end of
    // the output.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (terminal_slave >= 0)
        close(terminal_slave);
    // Both streams are polled together: were one read to its end first, a program that filled the
    // other pipe would block and never finish.
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            // Any event leads to a read, POLLHUP and POLLERR included, so that remaining data is
            // taken and the end is noticed.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, (size_t)n);
            } else if (n == 0 || errno != EINTR) {
                // End of file, or an error such as the EIO of a finished terminal, ends this
                // stream. poll skips negative descriptors, so -1 takes it out of the set.
                close(fds[i].fd);
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.status = decode_status(wstatus);
    // Only after waitpid is valgrind gone and its log complete.
    check_memcheck_log(pid);
    return result;
}

namespace {

// Repeats short and interrupted writes until everything is out; false means that the reader will
// not get the whole record.
bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// One failure as it crosses the pipe: each field as its length, then its bytes.
void put_field(std::string &record, const std::string &field)
{
    const uint64_t size = field.size();
    record.append(reinterpret_cast<const char *>(&size), sizeof size);
    record += field;
}

// Takes back what put_field wrote. at never passes the end of records, so the subtractions cannot
// wrap, and at the end of the records it returns false without moving at.
bool take_field(const std::string &records, size_t &at, std::string &field)
{
    uint64_t size = 0;
    if (records.size() - at < sizeof size)
        return false;
    memcpy(&size, records.data() + at, sizeof size);
    at += sizeof size;
    if (records.size() - at < size)
        return false;
    field.assign(records, at, (size_t)size);
    at += (size_t)size;
    return true;
}

// Installed in a forked child: sends each failure to the parent, which
// reports it as its own. The child prints nothing of them itself.
class FailureForwarder : public ::testing::EmptyTestEventListener {
public:
    explicit FailureForwarder(int fd) : fd_(fd) {}

    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (!result.failed())
            return;
        std::string record;
        put_field(record, result.file_name() != nullptr ? result.file_name() : "");
        // The line number travels as decimal text, so that all three fields have one form; the
        // parent turns it back with atoi.
        put_field(record, std::to_string(result.line_number()));
        put_field(record, result.message());
        if (!write_all(fd_, record.data(), record.size()))
            _exit(125);  // the parent would not hear of this failure
    }

private:
    int fd_;
};

}  // namespace

// Unlike run, this executes no new program: fn works on a copy of the test's memory, and what it
// changes there is lost to the parent. Only its exit status and the forwarded failures come back.
int in_child(const std::function<int()> &fn)
{
    // O_CLOEXEC keeps the pipe out of programs that fn executes; one that outlived the child would
    // otherwise hold the write end and keep the parent reading.
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return -1;
    }
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (pid == 0) {
        close(channel[0]);
        ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new FailureForwarder(channel[1]));
        int status = fn();
        // Needed because _exit does not flush stdio.
        fflush(stdout);
        _exit(status);
    }
    close(channel[1]);
    std::string records;
    char buffer[4096];
    // Read to the end before waiting, as a child blocked on a full pipe would never exit.
    for (;;) {
        ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        records.append(buffer, (size_t)n);
    }
    close(channel[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    size_t at = 0;
    std::string file, line, message;
    while (take_field(records, at, file) && take_field(records, at, line) &&
           take_field(records, at, message))
        ADD_FAILURE_AT(file.empty() ? nullptr : file.c_str(), atoi(line.c_str()))
            << "in the child process " << pid << ": " << message;
    if (at != records.size())
        ADD_FAILURE() << "child process " << pid << ": a failure report was cut short";
    const int status = decode_status(wstatus);
    if (WIFSIGNALED(wstatus))
        ADD_FAILURE() << "child process " << pid << " ended by signal " << WTERMSIG(wstatus);
    else if (status != 0)
        ADD_FAILURE() << "child process " << pid << " exited with status " << status;
    return status;
}

// Returns the reason why the setpriv prefixes cannot be used, fit for a skip message, or "" when
// they can.
std::string identity_switch_unavailable()
{
    if (geteuid() != 0)
        return "switching identity with setpriv needs root; this runs as effective user " +
               std::to_string(geteuid());
    if (access("/usr/bin/setpriv", X_OK) != 0)
        return std::string("/usr/bin/setpriv cannot be run: ") + strerror(errno);
    // A program under valgrind does not keep the identity setpriv gave it.
    if (memcheck())
        return "under memcheck a program does not keep the identity setpriv gives it";
    return "";
}

bool can_switch_identity()
{
    return identity_switch_unavailable().empty();
}

// Changes the effective IDs only. The real user stays 0, so the program may switch back to it. The
// final "--" keeps setpriv from reading the options of the command that follows.
std::vector<std::string> as_nobody_may_return()
{
    return {"setpriv", "--euid", "65534", "--egid", "65534", "--clear-groups", "--"};
}

// Changes the real IDs too, so no user 0 is left for the program to return to.
std::vector<std::string> as_nobody_for_good()
{
    return {"setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups", "--"};
}

// The user is 65534 for good, yet may still change user IDs. An ambient capability survives the
// exec of an ordinary program, and it must be inheritable as well, hence both options.
std::vector<std::string> as_nobody_with_setuid_capability()
{
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
            "--inh-caps=+setuid", "--ambient-caps=+setuid", "--"};
}

std::string setuid_capability_unavailable()
{
    // Asked first, so that the trial run below happens only as user 0 and never under valgrind.
    std::string why = identity_switch_unavailable();
    if (!why.empty())
        return why;
    // Ambient capabilities need a kernel that has them and a bounding set
    // that still holds the capability.
    RunResult r = run(as_nobody_with_setuid_capability() + std::vector<std::string>{"true"});
    if (r.status != 0)
        return "setpriv cannot grant the capability to change user IDs here (status " +
               std::to_string(r.status) + "): " + r.err;
    return "";
}

bool can_grant_setuid_capability()
{
    return setuid_capability_unavailable().empty();
}

// Puts a prefix before a command: {"setpriv", "--"} + {"true"} gives {"setpriv", "--", "true"}.
// Argument lookup searches std for vectors of strings, so callers elsewhere need this namespace in
// scope.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// mkdtemp gives mode 0700; 0755 lets a program running as another user enter too. If it fails,
// path_ stays empty and the destructor removes nothing.
TempDir::TempDir()
{
    char name[] = "/tmp/rp.XXXXXX";
    if (mkdtemp(name) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << strerror(errno);
        return;
    }
    path_ = name;
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms(0755), error);
    EXPECT_FALSE(error) << path_ << ": " << error.message();
}

// Directories made unreadable or unsearchable by a test are opened up to
// their owner, so that everything under them can be removed. Links are not
// followed.
static void open_up(const std::filesystem::path &directory)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Comes before the listing, which would fail on a directory that its owner cannot read.
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->symlink_status(error).type() == fs::file_type::directory)
            open_up(entry->path());
}

TempDir::~TempDir()
{
    if (path_.empty())
        return;
    open_up(path_);
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    EXPECT_FALSE(error) << "removing " << path_ << ": " << error.message();
}

void TempDir::mkdir(const std::string &name, int mode) const
{
    std::string full = *this / name;
    // Created with 0700 and then given its mode, because mkdir applies the umask: under 022 a
    // request for 0777 would yield 0755.
    ASSERT_EQ(::mkdir(full.c_str(), 0700), 0) << full << ": " << strerror(errno);
    std::error_code error;
    std::filesystem::permissions(full, std::filesystem::perms(mode), error);
    ASSERT_FALSE(error) << full << ": " << error.message();
}

void TempDir::file(const std::string &name, const std::string &content, int mode) const
{
    std::string full = *this / name;
    {
        // The inner block closes the stream, so the content is written out before the mode is set,
        // which may forbid writing.
        std::ofstream out(full, std::ios::binary);
        ASSERT_TRUE(out) << full;
        out << content;
    }
    std::error_code error;
    std::filesystem::permissions(full, std::filesystem::perms(mode), error);
    ASSERT_FALSE(error) << full << ": " << error.message();
}

void TempDir::symlink(const std::string &target, const std::string &name) const
{
    std::string full = *this / name;
    // The target is stored as given and need not exist, so dangling and relative links can be
    // made.
    ASSERT_EQ(::symlink(target.c_str(), full.c_str()), 0) << full << ": " << strerror(errno);
}

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so to may contain from: "a" to "aa" turns "aba"
    // into "aabaa" and stops. from must not be empty, since an empty text is found at every
    // position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace testing_support
