/*
 * Asks the kernel about the calling process through /proc/self and getcwd, keeping no state
 * between calls.
 */
#include "process_state.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace testing_support {

std::string this_program()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminating null, so the count it returns sets the length.
    return n > 0 ? std::string(path, (size_t)n) : "";
}

std::string current_directory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

std::set<int> open_descriptors()
{
    std::set<int> open;
    DIR *listing = opendir("/proc/self/fd");
    if (listing == nullptr) {
        ADD_FAILURE() << "/proc/self/fd: " << strerror(errno);
        return open;
    }
    const int own = dirfd(listing);
    while (const struct dirent *entry = readdir(listing)) {
        // Skips "." and "..", which atoi would turn into 0, listing descriptor 0 even when it is
        // closed.
        if (entry->d_name[0] == '.')
            continue;
        int fd = atoi(entry->d_name);
        if (fd != own)
            open.insert(fd);
    }
    closedir(listing);
    return open;
}

}  // namespace testing_support
