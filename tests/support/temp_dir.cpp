/*
 * Builds a scratch directory tree for a test and deletes it on destruction. An empty path_ means
 * that creation failed, and the destructor then removes nothing.
 */
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace testing_support {

TempDir::TempDir()
{
    char name[] = "/tmp/rp.XXXXXX";
    if (mkdtemp(name) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << strerror(errno);
        return;
    }
    path_ = name;
    std::error_code error;
    // mkdtemp creates the directory with mode 0700; this lets other users enter and list it.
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
    // Comes before the listing, which needs these rights; 0311, for example, becomes 0711.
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
    // Made with 0700 and then given its mode separately, since the umask would cut the mode passed
    // here: 0777 under umask 022 would give 0755.
    ASSERT_EQ(0, ::mkdir(full.c_str(), 0700)) << full << ": " << strerror(errno);
    std::error_code error;
    std::filesystem::permissions(full, std::filesystem::perms(mode), error);
    ASSERT_FALSE(error) << full << ": " << error.message();
}

void TempDir::file(const std::string &name, const std::string &content, int mode) const
{
    std::string full = *this / name;
    {
        std::ofstream out(full, std::ios::binary);
        ASSERT_TRUE(out) << full;
        out << content;
    }
    std::error_code error;
    // Set after the stream has closed, so a mode without write permission, such as 0444, cannot
    // stop the content being written.
    std::filesystem::permissions(full, std::filesystem::perms(mode), error);
    ASSERT_FALSE(error) << full << ": " << error.message();
}

void TempDir::symlink(const std::string &target, const std::string &name) const
{
    std::string full = *this / name;
    // The target is stored as given and need not exist.
    ASSERT_EQ(0, ::symlink(target.c_str(), full.c_str())) << full << ": " << strerror(errno);
}

}  // namespace testing_support
