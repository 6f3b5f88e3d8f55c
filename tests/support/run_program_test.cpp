// Where run() puts a cross build's emulator in a command line: in front of
// the program of the target, whatever starts it. Checked on stand-ins for
// programs, so that it holds in every build, and whether or not the host
// would start a foreign program by itself.

#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// The first 20 bytes of this test program's own file: an ELF header up to
// its machine.
std::string own_header()
{
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::string header(20, '\0');
    self.read(header.data(), (std::streamsize)header.size());
    EXPECT_TRUE(self) << "cannot read /proc/self/exe";
    return header;
}

TEST(WithEmulator, GoesInFrontOfTheTargetsProgramOnly)
{
    TempDir w;
    const std::string header = own_header();
    std::string foreign = header;
    // Another e_machine, in either byte order.
    foreign[18] = (char)~foreign[18];
    w.file("target", header, 0755);
    w.file("foreign", foreign, 0755);
    w.file("script", "#!/bin/sh\n", 0755);
    const std::string T = w / "target";
    const std::string F = w / "foreign";
    const std::string S = w / "script";
    const std::vector<std::string> E = {"qemu", "-L", "/root"};
    // The line with E put in before word at (-1: nowhere).
    auto with_e_at = [&E](std::vector<std::string> line, int at) {
        if (at >= 0)
            line.insert(line.begin() + at, E.begin(), E.end());
        return line;
    };
    struct Case {
        const char *name;
        std::vector<std::string> line;
        int at;
    };
    const Case cases[] = {
        {"the program alone", {T, "a", "b"}, 0},
        {"behind strace", {"strace", "-o", "log", "-e", "inject=write:error=EIO", T, "x"}, 5},
        {"behind setpriv", {"setpriv", "--euid=65534", "--egid=65534", "--clear-groups", T}, 4},
        {"behind setpriv and strace", {"setpriv", "--euid=65534", "strace", "-f", T}, 4},
        {"behind a program of another machine", {F, "-q", T}, 2},
        {"behind a script", {S, T}, 1},
        // The program's own arguments stay as they are, a path to it too.
        {"the program given itself", {T, T}, 0},
        {"no program of the target", {"sh", "-c", "true", F, S, w.path()}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(with_e_at(c.line, c.at), with_emulator(c.line, "qemu -L /root"));
    }
    // An emulator of one word.
    EXPECT_EQ((std::vector<std::string>{"strace", "qemu", T}), with_emulator({"strace", T}, "qemu"));
}

}  // namespace
