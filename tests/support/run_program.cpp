#include "run_program.h"

#include "wait_status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testing_support {

bool under_memcheck()
{
    return getenv("PATHTRACE_MEMCHECK") != nullptr;
}

// Where valgrind writes its logs: a directory of this process's own, made
// fresh by mkdtemp and checked to be a real directory that only this user
// may enter, so that nobody can plant a link or a file in the way of a log.
// Removed, emptied by then, when the process ends. "" when none can be had.
class MemcheckLogs {
public:
    const std::string &directory()
    {
        if (!made_) {
            made_ = true;
            make();
        }
        return directory_;
    }

    ~MemcheckLogs()
    {
        if (!directory_.empty())
            rmdir(directory_.c_str());
    }

private:
    void make()
    {
        const char *base = getenv("TMPDIR");
        std::string name = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") +
                           "/pathtrace-memcheck.XXXXXX";
        if (mkdtemp(name.data()) == nullptr) {
            ADD_FAILURE() << "memcheck logs: mkdtemp " << name << ": " << strerror(errno);
            return;
        }
        struct stat made;
        if (lstat(name.c_str(), &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != geteuid() ||
            (made.st_mode & 07777) != 0700) {
            ADD_FAILURE() << "memcheck logs: " << name
                          << " is not a directory of mode 0700 owned by this user";
            rmdir(name.c_str());
            return;
        }
        directory_ = name;
    }

    bool made_ = false;
    std::string directory_;
};

static MemcheckLogs memcheck_logs;
static int runs_under_memcheck;

int memcheck_runs()
{
    return runs_under_memcheck;
}

// The ELF machine of a file, 0 where it is none.
static unsigned elf_machine(const std::string &file)
{
    unsigned char header[20] = {};
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    bool read_whole = read(fd, header, sizeof header) == (ssize_t)sizeof header;
    close(fd);
    if (!read_whole || memcmp(header, "\177ELF", 4) != 0)
        return 0;
    // e_machine, in the file's byte order.
    return header[5] == 2 ? (unsigned)header[18] << 8 | header[19] : (unsigned)header[19] << 8 | header[18];
}

std::vector<std::string> with_emulator(std::vector<std::string> line, const std::string &emulator)
{
    static const unsigned target = elf_machine("/proc/self/exe");
    for (auto word = line.begin(); word != line.end(); ++word) {
        if (word->find('/') != std::string::npos && elf_machine(*word) == target) {
            std::vector<std::string> words;
            for (size_t start = 0, end; start < emulator.size(); start = end + 1) {
                end = emulator.find(' ', start);
                if (end == std::string::npos)
                    end = emulator.size();
                words.push_back(emulator.substr(start, end - start));
            }
            line.insert(word, words.begin(), words.end());
            break;
        }
    }
    return line;
}

// The launcher and the command line, under memcheck with valgrind between
// them: valgrind checks the program, not what starts it.
static std::vector<std::string> command_line(const std::vector<std::string> &launcher,
                                             const std::vector<std::string> &argv)
{
    std::vector<std::string> wrapped = launcher;
    if (under_memcheck()) {
        // Blocks still reachable when a signal ends a run are no leak.
        wrapped.insert(wrapped.end(), {"valgrind", "-q", "--leak-check=full",
                                       "--show-leak-kinds=definite,indirect,possible", "--track-fds=yes",
                                       "--vgdb=no",
                                       "--log-file=" + memcheck_logs.directory() + "/log.%p"});
    }
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
#ifdef PATHTRACE_EMULATOR
    wrapped = with_emulator(wrapped, PATHTRACE_EMULATOR);
#endif
    return wrapped;
}

// The findings in one valgrind log, as the reader that the memcheck
// routes share gives them: everything but the descriptors inherited at
// start, valgrind's own log among them (the program starts with 0 to 2
// only). A reader that fails is a finding too.
static std::string memcheck_findings(const std::string &log)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::string("pipe: ") + strerror(errno) + "\n";
    const pid_t reader = fork();
    if (reader < 0) {
        close(out[0]);
        close(out[1]);
        return std::string("fork: ") + strerror(errno) + "\n";
    }
    if (reader == 0) {
        dup2(out[1], STDOUT_FILENO);
        execlp("awk", "awk", "-f", PATHTRACE_VALGRIND_FINDINGS, log.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string findings;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0)
            findings.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    if (waitpid(reader, &status, 0) != reader || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        findings += "the reader of " + log + " failed (awk -f " PATHTRACE_VALGRIND_FINDINGS ")\n";
    return findings;
}

// Reads and removes the logs of the run that just ended: one, or more where
// a launcher forked the program. Runs follow one another, so every log in
// the directory is this run's.
static void check_memcheck_logs()
{
    if (!under_memcheck())
        return;
    std::error_code error;
    int logs = 0;
    for (std::filesystem::directory_iterator entry(memcheck_logs.directory(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string log = entry->path().string();
        logs++;
        const std::string findings = memcheck_findings(log);
        EXPECT_TRUE(findings.empty()) << "memcheck findings in " << log << ":\n" << findings;
        unlink(log.c_str());
    }
    EXPECT_FALSE(error) << "memcheck logs in " << memcheck_logs.directory() << ": " << error.message();
    EXPECT_GT(logs, 0) << "memcheck: no valgrind log in " << memcheck_logs.directory();
    if (logs > 0)
        runs_under_memcheck++;
}

// A pseudo-terminal whose output passes unchanged (no newline mapping), so
// that what a program writes there can be compared byte for byte. Returns
// false, the test failed, when none can be had.
static bool open_terminal(int &master, int &slave)
{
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
    modes.c_oflag &= ~(tcflag_t)OPOST;
    if (tcsetattr(slave, TCSANOW, &modes) != 0) {
        ADD_FAILURE() << "pseudo-terminal: " << strerror(errno);
        return false;
    }
    return true;
}

RunResult run(const std::vector<std::string> &argv, const RunOptions &options)
{
    RunResult result;
    int out_pipe[2];
    int err_pipe[2];
    int terminal_slave = -1;

    if ((options.stdout_to == Stdout::FILE || options.stdout_to == Stdout::APPEND) && options.stdout_file.empty()) {
        ADD_FAILURE() << "Stdout::FILE or Stdout::APPEND without a stdout_file";
        return result;
    }
    // Made before the fork, so that the log directory is this process's.
    if (under_memcheck() && memcheck_logs.directory().empty())
        return result;
    const std::vector<std::string> line = command_line(options.launcher, argv);

    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return result;
    }
    if (options.stdout_to == Stdout::TERMINAL) {
        // The program writes to the slave; its output is read from the
        // master, which reads as ended (EIO) once the program has gone.
        close(out_pipe[0]);
        if (!open_terminal(out_pipe[0], terminal_slave))
            return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(options.input_file.empty() ? "/dev/null" : options.input_file.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0)
            _exit(126);
        switch (options.stdout_to) {
        case Stdout::PIPE:
            if (dup2(out_pipe[1], 1) < 0)
                _exit(126);
            break;
        case Stdout::FILE:
        case Stdout::APPEND: {
            const int mode = options.stdout_to == Stdout::FILE ? O_TRUNC : O_APPEND;
            int fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | mode, 0644);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(126);
            break;
        }
        case Stdout::BROKEN_PIPE: {
            int unread[2];
            if (pipe(unread) != 0 || close(unread[0]) != 0 || dup2(unread[1], 1) < 0)
                _exit(126);
            break;
        }
        case Stdout::TERMINAL:
            if (dup2(terminal_slave, 1) < 0)
                _exit(126);
            break;
        }
        if (dup2(options.merge_stderr ? 1 : err_pipe[1], 2) < 0)
            _exit(126);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        for (const std::string &entry : options.env)
            putenv(const_cast<char *>(entry.c_str()));
        // valgrind's log is open in the program; the fault library's report
        // of open descriptors leaves it out by this name.
        if (under_memcheck())
            setenv("PATHTRACE_MEMCHECK_LOGS", memcheck_logs.directory().c_str(), 1);
        if (options.stdin_closed)
            close(0);
        signal(SIGPIPE, SIG_DFL);
        for (int signo : options.ignored)
            signal(signo, SIG_IGN);
        sigset_t mask;
        sigemptyset(&mask);
        for (int signo : options.blocked)
            sigaddset(&mask, signo);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        close_range(3, ~0U, 0);
        std::vector<char *> args;
        for (const std::string &arg : line)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (terminal_slave >= 0)
        close(terminal_slave);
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
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, (size_t)n);
            } else if (n == 0 || errno != EINTR) {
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
    check_memcheck_logs();
    return result;
}

}  // namespace testing_support
