// A program for the fault library's own test: it leaves behind, as its
// arguments ask, what the library's report at exit must name.
//   descriptors  descriptors 3 and 9 left open
//   signal       SIGUSR2 blocked
//   identity     real and effective users 1001 and 1002, groups 1003 and
//                1004 (which only root may take)
//   _exit        ends there by _exit(0), where no report at exit is made
//   fail         ends with status 1 once the rest is left behind
// Exits with status 0, or 2 with a line on standard error when it cannot.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        bool done = false;
        if (strcmp(argv[i], "descriptors") == 0) {
            done = open("/dev/null", O_RDONLY) == 3 && dup2(3, 9) == 9;
        } else if (strcmp(argv[i], "signal") == 0) {
            sigset_t set;
            done = sigemptyset(&set) == 0 && sigaddset(&set, SIGUSR2) == 0 &&
                   sigprocmask(SIG_BLOCK, &set, nullptr) == 0;
        } else if (strcmp(argv[i], "_exit") == 0) {
            _exit(0);
        } else if (strcmp(argv[i], "fail") == 0) {
            return 1;
        } else if (strcmp(argv[i], "identity") == 0) {
            done = setgroups(0, nullptr) == 0 && setresgid(1003, 1004, -1) == 0 && setresuid(1001, 1002, -1) == 0;
        }
        if (!done) {
            fprintf(stderr, "fault_report_probe: cannot leave %s behind\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
