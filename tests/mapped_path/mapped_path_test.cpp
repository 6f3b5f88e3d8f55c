// mapped-path-pathfile and mapped-path-named run end to end, whole outputs
// compared. Each run starts from the mapped path "/", so the walk can only
// enter absolute directories of at most 9 characters: the system's short
// ones, and as root a few fixture directories directly under /.

#include "run_program.h"
#include "temp_dir.h"
#include "skip.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

using namespace testing_support;

namespace {

// Both macros must be defined by the build as strings. Each one becomes the first element of the
// argument vector handed to run.
const std::string PATHFILE = MAPPED_PATH_PATHFILE;
const std::string NAMED = MAPPED_PATH_NAMED;

// One run of either program on a first line.
struct Walk {
    // Only labels failures through SCOPED_TRACE; it never enters an expected output, so a case
    // used once may leave it empty.
    const char *name;
    std::string line;       // the first line as the program reads it
    // Holds the component as announced, before it is shortened to fit: for "abcdefghi" this is all
    // nine characters while walked is "/abcdefgh".
    std::string component;  // the announced final component; empty: none
    // The path that chdir is tried on, not the one reported at the end: when enters is false the
    // programs fall back to "/".
    std::string walked;     // mapped_path after the walk
    bool enters;            // chdir succeeds
    // Empty means that line itself is the whole file, which also covers the empty-file case, where
    // both are empty.
    std::string file = "";  // the input file when it holds more than line
};

// The walk's own lines, the same in both editions.
std::string walk_lines(const Walk &w)
{
    std::string out;
    // A request that ends in a slash, such as "//tmp//", has no final component, and then this
    // line must be absent altogether.
    if (!w.component.empty())
        out += "path = " + w.component + ".. calling do_elem\n";
    out += "mapped_path = " + w.walked + "\n";
    // The fallback is a fixed "/" because a failed change restores the mapped path from before the
    // walk, and each run here starts at "/".
    if (!w.enters)
        out += "couldn't chdir to " + w.walked + " !\nmapped_path changed to /\n";
    return out;
}

// The path that the closing lines of both traces show: {"/usr/bin", true} gives "/usr/bin", {"/b",
// false} gives "/".
std::string reported(const Walk &w)
{
    return w.enters ? w.walked : "/";
}

// The first strlen is a constant 0 with an empty path because a run makes a single walk, so no
// earlier request is there to be shown. The length of orig_path is that of the line as read, not
// of the nine characters walked: "/usr/binary" gives 11.
std::string pathfile_trace(const Walk &w)
{
    const std::string r = reported(w);
    return "orig_path = " + w.line + "\n"
           "strlen(path) = 0 \t path=\n"
           "strlen(orig_path) = " + std::to_string(w.line.size()) + " \t orig_path=" + w.line + "\n" +
           walk_lines(w) +
           "Copying at most 10 chars into buffer path[] whose size = 11\n"
           "path = " + r + "\n"
           "Current directory = " + r + "\n"
           "max len of path is 10, strlen(path) = " + std::to_string(r.size()) + "\n"
           "Canary should be 7.  Canary = 7\n";
}

// Unlike the other edition, this one announces the length after the cut, hence the minimum:
// "/usr/binary" has 11 characters and gives 9, "/usr" gives 4. The later count of copied
// characters includes the terminating NUL, so a reported "/" makes it 2. The explicit size_t is
// needed because size() and the literal 9 differ in type.
std::string named_trace(const Walk &w)
{
    const std::string r = reported(w);
    return "orig_path = " + w.line + "\n"
           "Entering mapping_chdir with orig_path = " + w.line + "\n"
           "Copying orig_path to path....max strlen(path) = 9. strlen(path) = " +
           std::to_string(std::min<size_t>(w.line.size(), 9)) + "\n"
           "so far mapped_path = /\n" +
           walk_lines(w) +
           "Copying " + std::to_string(r.size() + 1) + " chars into buffer path[] whose size = 11\n"
           "Current directory = " + r + "\n"
           "max strlen(path) is 9, strlen(path) = " + std::to_string(r.size()) + "\n"
           "Canary should be 7.  Canary = 7\n";
}

// GoogleTest builds a new fixture object for every test, so each test has its own w and finds no
// input file left by another.
class MappedPath : public ::testing::Test {
protected:
    // This edition takes no file name: it opens "pathfile" in its current directory, so the run
    // must be started inside w.
    RunResult run_pathfile(const std::string &content)
    {
        w.file("pathfile", content);
        return run({PATHFILE}, {.cwd = w.path()});
    }

    RunResult run_named(const std::string &content)
    {
        w.file("input", content);
        return run({NAMED, w / "input"}, {.cwd = w.path()});
    }

    // Feeds the same bytes to both programs and compares each whole output with its own expected
    // trace. The checks are EXPECT, not ASSERT, so one mismatch does not hide the other program's
    // result or the remaining cases of a table.
    void expect_walks(const Walk &c)
    {
        SCOPED_TRACE(c.name);
        const std::string content = c.file.empty() ? c.line : c.file;
        RunResult p = run_pathfile(content);
        EXPECT_EQ(p.out, pathfile_trace(c));
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.status, 0);
        RunResult m = run_named(content);
        EXPECT_EQ(m.out, named_trace(c));
        EXPECT_EQ(m.err, "");
        EXPECT_EQ(m.status, 0);
    }

    TempDir w;
};

// The output is spelled out here instead of built by pathfile_trace, so a mistake in that helper
// cannot go unnoticed. The 8 characters hold an empty component, usr and a dot; nothing follows
// the last slash, so no "path =" line for a final component appears.
TEST_F(MappedPath, PathfileEntersUsrThroughDotAndDoubledSlash)
{
    RunResult r = run_pathfile("//usr/./");
    EXPECT_EQ(r.out, "orig_path = //usr/./\n"
                     "strlen(path) = 0 \t path=\n"
                     "strlen(orig_path) = 8 \t orig_path=//usr/./\n"
                     "mapped_path = /usr\n"
                     "Copying at most 10 chars into buffer path[] whose size = 11\n"
                     "path = /usr\n"
                     "Current directory = /usr\n"
                     "max len of path is 10, strlen(path) = 4\n"
                     "Canary should be 7.  Canary = 7\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Spelled out for the same reason as the pathfile test. The newline counts as the fifth character
// and belongs to the component, so the directory asked for is "/tmp" plus a newline. That chdir
// fails, and the 2 chars copied are "/" and its NUL.
TEST_F(MappedPath, NamedFallsBackOnANewlineInTheRequest)
{
    RunResult r = run_named("/tmp\n");
    EXPECT_EQ(r.out, "orig_path = /tmp\n"
                     "\n"
                     "Entering mapping_chdir with orig_path = /tmp\n"
                     "\n"
                     "Copying orig_path to path....max strlen(path) = 9. strlen(path) = 5\n"
                     "so far mapped_path = /\n"
                     "path = tmp\n"
                     ".. calling do_elem\n"
                     "mapped_path = /tmp\n"
                     "\n"
                     "couldn't chdir to /tmp\n"
                     " !\n"
                     "mapped_path changed to /\n"
                     "Copying 2 chars into buffer path[] whose size = 11\n"
                     "Current directory = /\n"
                     "max strlen(path) is 9, strlen(path) = 1\n"
                     "Canary should be 7.  Canary = 7\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(MappedPath, WalksEveryKindOfRequest)
{
    // Cases with enters true need the named system directory to exist; the false ones need theirs
    // to be absent. In "a/b/c/d/e" the first four components make "/a/b/c/d", 8 characters, so e
    // gets its slash and nothing more. The top-bit literals are split because a hex escape
    // swallows every hex digit after it: "\xe9" followed directly by a would be one escape.
    const Walk cases[] = {
        {"root", "/", "", "/", true},
        {"dot", ".", ".", "/", true},
        {"absolute dot", "/.", ".", "/", true},
        {"dot dot at the root", "..", "..", "/", true},
        {"absolute dot dot", "/..", "..", "/", true},
        {"relative from the root", "tmp", "tmp", "/tmp", true},
        {"two components", "/usr/bin", "bin", "/usr/bin", true},
        {"dot dot after a directory", "/etc/..", "..", "/", true},
        {"dot dot back up", "usr/../..", "..", "/", true},
        {"dot in the middle", "usr/./bin", "bin", "/usr/bin", true},
        {"empty components and no final one", "//tmp//", "", "/tmp", true},
        {"doubled slash inside", "/usr//bin", "bin", "/usr/bin", true},
        {"relative a/../b", "a/../b", "b", "/b", false},
        {"dot dot leaves nothing of a longer component", "Te/../a", "a", "/a", false},
        {"component cut to 8", "abcdefghi", "abcdefghi", "/abcdefgh", false},
        {"last component gets only its slash", "a/b/c/d/e", "e", "/a/b/c/d/", false},
        {"slash without characters", "abcdefg/x", "x", "/abcdefg/", false},
        {"dot names are names", ".a/...", "...", "/.a/...", false},
        {"dot dot and a letter", "..x", "..x", "/..x", false},
        {"empty file makes the empty request", "", "", "/", true},
        {"control characters kept", "\t\x01\x7f", "\t\x01\x7f", "/\t\x01\x7f", false},
        {"top-bit byte first in every component", "\xe9" "a/\xff" "b/\x80" "c", "\x80" "c",
         "/\xe9" "a/\xff" "b/\x80" "c", false},
        {"top-bit bytes inside components", "a\xe9/b\xff", "b\xff", "/a\xe9/b\xff", false},
    };
    for (const Walk &c : cases)
        expect_walks(c);
}

TEST_F(MappedPath, NewlineStaysInTheLastComponent)
{
    // With its newline, ".." is no longer the parent step but an ordinary name, so "/usr/..\n"
    // stays as written, 8 characters long.
    const Walk cases[] = {
        {"newline after a directory", "/tmp\n", "tmp\n", "/tmp\n", false},
        {"only the first line is read", "/usr\n", "usr\n", "/usr\n", false, "/usr\n/etc\n"},
        {"dot dot and newline is a name", "/usr/..\n", "..\n", "/usr/..\n", false},
        {"newline alone", "\n", "\n", "/\n", false},
        {"newline after a slash is a component", "/usr/\n", "\n", "/usr/\n", false},
    };
    for (const Walk &c : cases)
        expect_walks(c);
}

TEST_F(MappedPath, LongRequestKeepsItsFirstNineCharacters)
{
    // Cutting "/usr/bin/x" to nine leaves "/usr/bin/", which ends in a slash, so x is neither
    // announced nor entered. In the long case the file's first line has 9 + 25 = 34 characters,
    // and the expected orig_path has 9 + 20 = 29.
    const Walk cases[] = {
        {"exactly nine", "/usr/bin/", "", "/usr/bin", true},
        {"ten: the tenth is dropped", "/usr/bin/x", "", "/usr/bin", true},
        {"cut inside a component", "/usr/binary", "bina", "/usr/bina", false},
        // The line is cut at 29 characters by the read, the request at 9.
        {"long line", "/usr/bin/" + std::string(20, 'x'), "", "/usr/bin", true,
         "/usr/bin/" + std::string(25, 'x') + "\nrest\n"},
    };
    for (const Walk &c : cases)
        expect_walks(c);
}

// Fixture directories /mpXXXXXX (9 characters) and /mXXXXXX (8), for the
// walks that end in a mapped path of full length and still enter it.
class MappedPathFullLengthAsRoot : public MappedPath {
protected:
    void SetUp() override
    {
        if (const std::string why = needs_root("making directories directly under /"); !why.empty())
            SKIP_TEST(why);
        char nine[] = "/mpXXXXXX";
        char eight[] = "/mXXXXXX";
        ASSERT_NE(mkdtemp(nine), nullptr) << strerror(errno);
        long_dir = nine;
        ASSERT_NE(mkdtemp(eight), nullptr) << strerror(errno);
        short_dir = eight;
    }

    void TearDown() override
    {
        for (const std::string &dir : {long_dir, short_dir}) {
            // A name is empty when SetUp skipped or stopped before making that directory.
            if (!dir.empty()) {
                // rmdir removes empty directories only, so the check also fails if a run left
                // something inside.
                EXPECT_EQ(rmdir(dir.c_str()), 0) << dir << ": " << strerror(errno);
            }
        }
    }

    std::string long_dir;
    std::string short_dir;
};

TEST_F(MappedPathFullLengthAsRoot, NineCharactersAreReportedWhole)
{
    const std::string name = long_dir.substr(1);
    const std::string slashed = short_dir + "/";
    const Walk cases[] = {
        {"nine characters", long_dir, name, long_dir, true},
        {"a component of 9 keeps 8 and enters", name + "z", name + "z", long_dir, true},
        {"a trailing slash that found no room", short_dir.substr(1) + "/x", "x", slashed, true},
    };
    for (const Walk &c : cases)
        expect_walks(c);
}

// On a terminal the C library writes line by line; the bytes are the same.
TEST_F(MappedPath, TraceOnATerminal)
{
    const Walk c = {"", "/tmp\n", "tmp\n", "/tmp\n", false};
    w.file("pathfile", c.line);
    RunResult p = run({PATHFILE}, {.cwd = w.path(), .stdout_to = Stdout::TERMINAL});
    EXPECT_EQ(p.out, pathfile_trace(c));
    EXPECT_EQ(p.status, 0);
    // The named edition gets the file by its path and so needs no working directory set.
    RunResult m = run({NAMED, w / "pathfile"}, {.stdout_to = Stdout::TERMINAL});
    EXPECT_EQ(m.out, named_trace(c));
    EXPECT_EQ(m.status, 0);
}

TEST_F(MappedPath, InputThatCannotBeOpened)
{
    // No pathfile was created in w, so the open fails; standard output must stay empty, with no
    // trace line before the error.
    RunResult p = run({PATHFILE}, {.cwd = w.path()});
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "mapped-path-pathfile: cannot open pathfile: No such file or directory\n");
    EXPECT_EQ(p.status, 1);

    RunResult m = run({NAMED, w / "none"});
    EXPECT_EQ(m.out, "");
    EXPECT_EQ(m.err, "mapped-path-named: cannot open " + (w / "none") + ": No such file or directory\n");
    EXPECT_EQ(m.status, 1);
}

TEST_F(MappedPath, InputThatCannotBeRead)
{
    // A directory can be opened for reading but not read, which reaches the read error past a
    // successful open.
    w.mkdir("pathfile");
    RunResult p = run({PATHFILE}, {.cwd = w.path()});
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "mapped-path-pathfile: cannot read pathfile: Is a directory\n");
    EXPECT_EQ(p.status, 1);

    RunResult m = run({NAMED, w.path()});
    EXPECT_EQ(m.out, "");
    EXPECT_EQ(m.err, "mapped-path-named: cannot read " + w.path() + ": Is a directory\n");
    EXPECT_EQ(m.status, 1);
}

TEST_F(MappedPath, NamedNeedsExactlyOneArgument)
{
    w.file("input", "/usr");
    // No argument and two arguments; the file given is a valid input, so only the count can be the
    // cause of the refusal.
    const std::vector<std::vector<std::string>> argvs = {{NAMED}, {NAMED, w / "input", w / "input"}};
    for (const auto &argv : argvs) {
        RunResult r = run(argv);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "usage: mapped-path-named FILE\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(MappedPath, PathfileIgnoresArguments)
{
    w.file("pathfile", "/usr");
    RunResult r = run({PATHFILE, "/etc", "x"}, {.cwd = w.path()});
    // The request expected is the file's "/usr"; "/etc" on the command line must not replace it.
    EXPECT_EQ(r.out, pathfile_trace({"", "/usr", "usr", "/usr", true}));
    EXPECT_EQ(r.status, 0);
}

TEST_F(MappedPath, WriteErrorIsReported)
{
    // A missing directory leaves the failed chdir's ENOENT in errno while the
    // trace goes on; the write error is still the one named.
    for (const char *request : {"/usr", "/nosuch"}) {
        SCOPED_TRACE(request);
        w.file("pathfile", request);
        // /dev/full accepts the open and fails writes with ENOSPC, so the error arises from output
        // alone.
        RunResult p = run({PATHFILE}, {.cwd = w.path(), .stdout_to = Stdout::FILE, .stdout_file = "/dev/full"});
        EXPECT_EQ(p.err, "mapped-path-pathfile: write error: No space left on device\n");
        EXPECT_EQ(p.status, 1);
        RunResult m = run({NAMED, w / "pathfile"}, {.stdout_to = Stdout::FILE, .stdout_file = "/dev/full"});
        EXPECT_EQ(m.err, "mapped-path-named: write error: No space left on device\n");
        EXPECT_EQ(m.status, 1);
    }
}

// A reader that has gone away ends the run by SIGPIPE, as for any filter.
TEST_F(MappedPath, BrokenPipeEndsTheRunBySignal)
{
    w.file("pathfile", "/usr");
    RunResult p = run({PATHFILE}, {.cwd = w.path(), .stdout_to = Stdout::BROKEN_PIPE});
    // Death by a signal is expected as 128 plus its number, the shell's convention: SIGPIPE is 13
    // on Linux, giving 141. A program that caught the error and exited with 1 would fail here.
    EXPECT_EQ(p.status, 128 + SIGPIPE);
    RunResult m = run({NAMED, w / "pathfile"}, {.stdout_to = Stdout::BROKEN_PIPE});
    EXPECT_EQ(m.status, 128 + SIGPIPE);
}

}  // namespace
