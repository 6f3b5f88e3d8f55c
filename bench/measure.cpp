// measure PAIRS COMMAND_A [ARG...] -- COMMAND_B [ARG...]
//
// Runs A and B in turn, A B A B ..., PAIRS times each, with standard output
// and error sent to /dev/null, and prints three numbers: the median over
// the pairs of B's wall-clock time divided by A's, then the median time of
// a whole run (spawn to exit) of A and of B in microseconds. The two runs
// of a pair meet the same load, so the median ratio holds on a noisy
// machine where two separate medians do not. Exits 1 when a run does not
// exit with status 0.

#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char **environ;

// Warm-up pairs, not counted: the first runs fill the page cache.
constexpr int WARM_UP_PAIRS = 5;

static posix_spawn_file_actions_t quiet;

static double run_once(char **argv)
{
    struct timespec start, end;
    pid_t pid;
    int status;

    clock_gettime(CLOCK_MONOTONIC, &start);
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv, environ) != 0) {
        perror(argv[0]);
        exit(1);
    }
    if (waitpid(pid, &status, 0) != pid) {
        perror("waitpid");
        exit(1);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    // A run that fails is no measurement: it may have stopped before the work.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s did not exit with status 0\n", argv[0]);
        exit(1);
    }
    return (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int main(int argc, char **argv)
{
    int split = 0;
    for (int i = 3; i < argc; i++)
        if (strcmp(argv[i], "--") == 0) {
            split = i;
            break;
        }
    int pairs = argc > 1 ? atoi(argv[1]) : 0;
    if (pairs < 1 || split == 0 || split == argc - 1) {
        fprintf(stderr, "usage: measure PAIRS COMMAND_A [ARG...] -- COMMAND_B [ARG...]\n");
        return 2;
    }
    argv[split] = nullptr;
    char **a = argv + 2;
    char **b = argv + split + 1;

    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);

    std::vector<double> times_a, times_b, ratios;
    for (int i = 0; i < WARM_UP_PAIRS + pairs; i++) {
        double ta = run_once(a);
        double tb = run_once(b);
        if (i < WARM_UP_PAIRS)
            continue;
        times_a.push_back(ta);
        times_b.push_back(tb);
        ratios.push_back(tb / ta);
    }
    printf("%.3f %.1f %.1f\n", median(ratios), median(times_a), median(times_b));
    return 0;
}
