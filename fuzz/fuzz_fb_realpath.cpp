// fb_realpath (whichever edition is linked) on arbitrary paths inside a
// small tree made at start: directories, files, links and a loop.
//
// After every call: the current directory is the start directory again,
// the result is terminated within its MAXPATHLEN bytes, and no descriptor
// is left open, that is the lowest free descriptor is the one it was just
// before the call. (libFuzzer opens descriptors of its own between runs,
// such as the pipes to the symbolizer that names a newly covered function,
// so a reference taken once at start-up goes stale.) The result buffer is a
// heap block of exactly MAXPATHLEN bytes, so AddressSanitizer catches any
// access past it.

#include "resolve.h"
#include "trace.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char start[4096];
static char top[] = "/tmp/rp-fuzz.XXXXXX";

static void make_tree(const char *top)
{
    static const char *const dirs[] = {"d", "d/sub", "d/sub/deep", "x"};
    static const char *const files[] = {"f", "d/g", "d/sub/h"};
    static const char *const links[][2] = {
        {"d", "l"},           {"f", "lf"},        {"../f", "d/up"},   {"loop", "loop"},
        {"l2", "l1"},         {"l1", "l2"},       {"none", "dangling"}, {"/", "root"},
        {"d/sub/deep/../../sub", "twisty"},       {"c2", "c1"},       {"c3", "c2"},
        {"c4", "c3"},         {"c5", "c4"},       {"f", "c5"},
        {"dddddddddddddddddddddddddddddddddddddddddddddddddddd/x", "toolong"},
    };
    if (chdir(top) != 0)
        abort();
    for (const char *dir : dirs)
        mkdir(dir, 0755);
    for (const char *file : files)
        close(open(file, O_WRONLY | O_CREAT, 0644));
    for (const auto &link : links)
        if (symlink(link[0], link[1]) != 0) {
        }
}

static int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

static void remove_tree(void)
{
    nftw(top, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (mkdtemp(top) == nullptr)
        abort();
    atexit(remove_tree);
    make_tree(top);
    if (getcwd(start, sizeof start) == nullptr)
        abort();
    // The trace is of no interest here.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    return 0;
}

static int lowest_free_descriptor(void)
{
    int fd = dup(STDIN_FILENO);
    if (fd < 0)
        abort();
    close(fd);
    return fd;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char *path = static_cast<char *>(malloc(size + 1));
    char *resolved = static_cast<char *>(malloc(MAXPATHLEN));
    char here[4096];

    memcpy(path, data, size);
    path[size] = '\0';
    int free_before = lowest_free_descriptor();
    fb_realpath(path, resolved);
    trace_flush();

    if (getcwd(here, sizeof here) == nullptr || strcmp(here, start) != 0) {
        fprintf(stderr, "left in %s\n", here);
        abort();
    }
    if (memchr(resolved, '\0', MAXPATHLEN) == nullptr)
        abort();
    int free_after = lowest_free_descriptor();
    if (free_after != free_before) {
        fprintf(stderr, "lowest free descriptor %d before the call, %d after it\n", free_before,
                free_after);
        abort();
    }

    free(resolved);
    free(path);
    return 0;
}
