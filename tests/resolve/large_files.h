// Files whose size or time does not fit 32 bits.
#ifndef TESTS_RESOLVE_LARGE_FILES_H
#define TESTS_RESOLVE_LARGE_FILES_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// A sparse file of 5 GiB, past what a 32-bit offset holds.
inline void make_big(const std::string &path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(0, ::ftruncate(fd, 5LL << 30)) << std::strerror(errno);
    ::close(fd);
}

// An empty file last modified in 2040, past what a 32-bit time holds.
inline void make_late(const std::string &path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ::close(fd);
    const struct timespec times[2] = {{2208988800LL, 0}, {2208988800LL, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0)) << std::strerror(errno);
}

#endif
