// The walk and the component rule of the pathfile edition, called in this
// process: starting mapped paths other than "/", and several calls in a
// row, as no single run of a program can show them.

#include "mapped_path.h"
#include "process_state.h"
#include "stdout_capture.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

using testing_support::current_directory;
using testing_support::stdout_of;

namespace {

void set_mapped_path(const std::string &path)
{
    ASSERT_LT(path.size(), sizeof mapped_path);
    memset(mapped_path, 0, sizeof mapped_path);
    memcpy(mapped_path, path.data(), path.size());
}

// Runs fn and returns what it traced, the trace written out without error.
std::string traced(const std::function<void()> &fn)
{
    return stdout_of([&] {
        fn();
        EXPECT_EQ(0, trace_flush());
    });
}

TEST(DoElem, AppliesOneComponent)
{
    struct Case {
        const char *before;
        const char *component;
        const char *after;
    };
    const Case cases[] = {
        {"/", ".", "/"},
        {"/usr", ".", "/usr"},
        {"/", "..", "/"},
        {"/usr", "..", "/"},
        {"/usr/bin", "..", "/usr"},
        {"/abcdefg/", "..", "/abcdefg"},
        {"/", "a", "/a"},
        {"/usr", "bin", "/usr/bin"},
        {"/", ".a", "/.a"},
        {"/", "...", "/..."},
        {"/", "..\n", "/..\n"},
        {"/", ".\n", "/.\n"},
        // Under the root a component keeps at most 8 characters.
        {"/", "abcdefgh", "/abcdefgh"},
        {"/", "abcdefghi", "/abcdefgh"},
        // Below n characters it gets a '/' and at most 8 - n of its own.
        {"/a", "bcdefghij", "/a/bcdefg"},
        {"/abcdef", "xyz", "/abcdef/x"},
        {"/abcdefg", "x", "/abcdefg/"},
        // A mapped path of 9 takes nothing, not even the '/'.
        {"/abcdefgh", "x", "/abcdefgh"},
        {"/abcdefg/", "x", "/abcdefg/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.component);
        set_mapped_path(c.before);
        do_elem(c.component);
        EXPECT_STREQ(c.after, mapped_path);
    }
}

TEST(DoElem, NeverWritesPastTheMappedPath)
{
    // The last byte is the terminator whatever the component's length.
    set_mapped_path("/abcdefg");
    do_elem(std::string(100, 'x').c_str());
    EXPECT_STREQ("/abcdefg/", mapped_path);
    set_mapped_path("/");
    do_elem(std::string(100, 'x').c_str());
    EXPECT_STREQ("/xxxxxxxx", mapped_path);
}

// Calls that change the process's directory put it back afterwards.
class MappingChdir : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_dir = open(".", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(start_dir, 0) << strerror(errno);
    }

    void TearDown() override
    {
        EXPECT_EQ(0, fchdir(start_dir)) << strerror(errno);
        close(start_dir);
        set_mapped_path("/");
    }

    int start_dir = -1;
};

TEST_F(MappingChdir, WalksFromAnyMappedPath)
{
    struct Case {
        const char *start;
        const char *request;
        const char *after;
        int result;
    };
    const Case cases[] = {
        {"/usr", "bin", "/usr/bin", 0},
        {"/usr/bin", "..", "/usr", 0},
        {"/usr/bin", "../../etc", "/etc", 0},
        {"/usr/bin", "../sbin/", "/usr/sbin", 0},
        {"/usr", "/tmp", "/tmp", 0},
        {"/usr", "//", "/", 0},
        {"/etc", "./.", "/etc", 0},
        {"/tmp", "", "/tmp", 0},
        // Only the first 9 characters of the request are walked.
        {"/tmp", "/usr/bin/none", "/usr/bin", 0},
        // A failed change leaves the mapped path where it was.
        {"/usr", "none", "/usr", -1},
        {"/usr/bin", "../none", "/usr/bin", -1},
        {"/abcdefg/", "..", "/abcdefg/", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.request);
        set_mapped_path(c.start);
        const std::string before = current_directory();
        int result = 0;
        int error = 0;
        traced([&] {
            errno = 0;
            result = mapping_chdir(c.request);
            error = errno;
        });
        EXPECT_EQ(c.result, result);
        EXPECT_STREQ(c.after, mapped_path);
        if (c.result == 0) {
            EXPECT_EQ(c.after, current_directory());
        } else {
            EXPECT_EQ(ENOENT, error) << "errno as chdir left it";
            EXPECT_EQ(before, current_directory());
        }
    }
}

TEST_F(MappingChdir, EachCallStartsWhereTheLastLeft)
{
    set_mapped_path("/");
    traced([] { mapping_chdir("/usr"); });

    EXPECT_EQ("strlen(path) = 4 \t path=/usr\n"
              "strlen(orig_path) = 3 \t orig_path=bin\n"
              "path = bin.. calling do_elem\n"
              "mapped_path = /usr/bin\n",
              traced([] { mapping_chdir("bin"); }));
    EXPECT_EQ("/usr/bin", current_directory());

    EXPECT_EQ("strlen(path) = 3 \t path=bin\n"
              "strlen(orig_path) = 7 \t orig_path=../none\n"
              "path = none.. calling do_elem\n"
              "mapped_path = /usr/none\n"
              "couldn't chdir to /usr/none !\n"
              "mapped_path changed to /usr/bin\n",
              traced([] { mapping_chdir("../none"); }));
    EXPECT_EQ("/usr/bin", current_directory());

    // From the restored mapped path; the walk cut "../none" at its '/'.
    EXPECT_EQ("strlen(path) = 2 \t path=..\n"
              "strlen(orig_path) = 2 \t orig_path=..\n"
              "path = .... calling do_elem\n"
              "mapped_path = /usr\n",
              traced([] { mapping_chdir(".."); }));
    EXPECT_EQ("/usr", current_directory());
}

TEST_F(MappingChdir, NextCallShowsWhatTheWalkLeftOfTheRequest)
{
    struct Case {
        const char *request;
        const char *kept;
    };
    const Case cases[] = {
        {"/usr/bin", "/usr"},
        {"tmp", "tmp"},
        {"/", "/"},
        {"//tmp", "/"},
        {"a/b", "a"},
        {"abcdefghijk", "abcdefghi"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        set_mapped_path("/");
        traced([&] { mapping_chdir(c.request); });
        const std::string next = traced([] { mapping_chdir("/"); });
        const std::string expected =
            "strlen(path) = " + std::to_string(strlen(c.kept)) + " \t path=" + c.kept + "\n";
        EXPECT_EQ(expected, next.substr(0, next.find('\n') + 1));
    }
}

TEST(MappingGetcwd, CopiesAtMostSizeMinusOneCharacters)
{
    struct Case {
        int size;
        const char *copied;
    };
    const Case cases[] = {{11, "/usr/bin"}, {10, "/usr/bin"}, {9, "/usr/bin"}, {8, "/usr/bi"}, {1, ""}};
    constexpr int BUFFER_SIZE = 16;
    set_mapped_path("/usr/bin");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        char path[BUFFER_SIZE];
        memset(path, 'X', sizeof path);
        char *result = nullptr;
        EXPECT_EQ("Copying at most " + std::to_string(c.size) +
                      " chars into buffer path[] whose size = 11\n",
                  traced([&] { result = mapping_getcwd(path, c.size); }));
        EXPECT_EQ(path, result);
        EXPECT_STREQ(c.copied, path);
        // The rest of the size bytes are cleared, and nothing beyond them
        // is touched.
        for (int i = (int)strlen(c.copied); i < c.size; i++)
            EXPECT_EQ('\0', path[i]) << "byte " << i;
        for (int i = c.size; i < BUFFER_SIZE; i++)
            EXPECT_EQ('X', path[i]) << "byte " << i;
    }
    set_mapped_path("/");
}

}  // namespace
