// A temporary directory for a test's fixture.
#ifndef TESTS_SUPPORT_TEMP_DIR_H
#define TESTS_SUPPORT_TEMP_DIR_H

#include <string>

namespace testing_support {

// A fresh directory /tmp/rp.XXXXXX (always 14 characters), mode 0755,
// removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

    // Creation helpers, relative to the directory; each fails the test on error.
    void mkdir(const std::string &name, int mode = 0755) const;
    void file(const std::string &name, const std::string &content = "", int mode = 0644) const;
    void symlink(const std::string &target, const std::string &name) const;

private:
    std::string path_;
};

}  // namespace testing_support

#endif
