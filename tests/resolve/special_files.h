// Files of the kinds that the fixture helpers do not make.
#ifndef TESTS_RESOLVE_SPECIAL_FILES_H
#define TESTS_RESOLVE_SPECIAL_FILES_H

#include <gtest/gtest.h>

#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <string>

// A Unix socket bound at path, left in place after its descriptor is closed.
// The mode is set afterwards: bind gives one that depends on the umask.
inline void make_socket(const std::string &path, int mode)
{
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0) << strerror(errno);
    int bound = bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
    int bind_errno = errno;
    close(fd);
    ASSERT_EQ(0, bound) << path << ": " << strerror(bind_errno);
    ASSERT_EQ(0, chmod(path.c_str(), (mode_t)mode)) << path << ": " << strerror(errno);
}

#endif
