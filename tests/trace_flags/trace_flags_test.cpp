// trace-flags run end to end: option handling, the order of the two output
// streams, long flag texts and failed writes.

#include "index_lines.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

const std::string PROGRAM = TRACE_FLAGS;

// getopt's diagnostics name the program as it was invoked.
std::string invalid_option(char letter)
{
    // This is glibc's untranslated wording; another C library or message language would print
    // something else.
    return PROGRAM + ": invalid option -- '" + letter + "'\n";
}

std::string missing_value(char letter)
{
    return PROGRAM + ": option requires an argument -- '" + letter + "'\n";
}

std::string joined(const std::vector<std::string> &args)
{
    std::string text;
    for (const std::string &arg : args)
        text += " '" + arg + "'";
    return text;
}

// The program's command line with the given arguments.
std::vector<std::string> command(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err = "";
    std::vector<std::string> env = {};  // NAME=VALUE added to the environment
};

void expect_run(const Case &c)
{
    SCOPED_TRACE("arguments" + joined(c.args) + (c.env.empty() ? "" : ", environment" + joined(c.env)));
    RunResult r = run(command(c.args), {.env = c.env});
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(0, r.status);
}

TEST(TraceFlagsProgram, OptionHandling)
{
    const Case cases[] = {
        {{}, ""},
        {{"-d", "3-5.2,7"}, index_lines({3, 4, 5, 7})},
        {{"-d3-5.2,7"}, index_lines({3, 4, 5, 7})},
        {{"-dANSI"}, ""},
        {{"-d", "ANSI"}, ""},
        {{"-d", "ansi"}, index_lines({0, 0, 0, 0, 0})},
        {{"-d", "ANSI "}, index_lines({0, 0, 0, 0, 0, 0})},
        {{"-d", ""}, index_range(0, 99)},
        {{"-d", "-5"}, index_range(0, 5)},
        {{"-d", "-d"}, index_lines({0, 0})},
        {{"-d", "1", "-d", "2"}, index_lines({1, 2})},
        {{"-d", "1-3", "-d", "ANSI", "-d", "2"}, index_lines({1, 2, 3, 2})},
        {{"-c", "-L", "x", "-U", "-d", "7"}, index_lines({7})},
        {{"-cd7"}, index_lines({7})},
        {{"-vcd", "9"}, index_lines({9})},
        {{"-Gd-3"}, index_range(0, 3)},
        {{"-B", "-d5"}, ""},
        {{"-X", "--", "-d", "5"}, index_lines({5})},
        {{"--", "-d", "5"}, ""},
        {{"-d", "5", "--", "-d", "6"}, index_lines({5})},
        // getopt reads past the arguments that are not options.
        {{"x", "-d", "3"}, index_lines({3})},
        {{"-d", "1", "x", "y", "-cd2"}, index_lines({1, 2})},
        {{"x", "-Q"}, "", invalid_option('Q')},
    };
    for (const Case &c : cases)
        expect_run(c);
}

// The options that trace-flags takes, as getopt reads them: a letter
// followed by a colon takes a value. The page's synopsis lists them too.
const std::string OPTIONS = "B:b:C:cd:e:F:f:Gh:IiL:M:mN:nO:o:p:q:R:r:sTtUV:vX:";

// Every letter of the option string but d, each of which has its own rows
// above: one that takes a value takes it attached or as the next argument,
// whatever that looks like, and is refused without one; any other takes
// none, so that what follows it is an option again. Each of the three
// tests below puts every letter in one place: with what is attached to it,
// before another argument, and last.
struct Letter {
    char letter;
    bool takes_value;
    std::string option;
};

std::vector<Letter> letters()
{
    std::vector<Letter> found;
    for (size_t at = 0; at < OPTIONS.size(); at++) {
        const char letter = OPTIONS[at];
        const bool takes_value = at + 1 < OPTIONS.size() && OPTIONS[at + 1] == ':';
        if (takes_value)
            at++;
        if (letter != 'd')
            found.push_back({letter, takes_value, std::string("-") + letter});
    }
    return found;
}

std::string described(const Letter &l)
{
    return l.option + (l.takes_value ? " takes a value" : " takes none");
}

TEST(TraceFlagsProgram, EveryLetterWithWhatIsAttachedToIt)
{
    for (const Letter &l : letters()) {
        SCOPED_TRACE(described(l));
        if (l.takes_value)
            expect_run({{l.option + "5", "-d", "7"}, index_lines({7})});
        else
            expect_run({{l.option + "d5", "-d", "7"}, index_lines({5, 7})});
    }
}

TEST(TraceFlagsProgram, EveryLetterBeforeAnotherArgument)
{
    for (const Letter &l : letters()) {
        SCOPED_TRACE(described(l));
        expect_run({{l.option, "-d5"}, l.takes_value ? "" : index_lines({5})});
    }
}

TEST(TraceFlagsProgram, EveryLetterLast)
{
    for (const Letter &l : letters()) {
        SCOPED_TRACE(described(l));
        expect_run({{"-d", "1", l.option}, index_lines({1}), l.takes_value ? missing_value(l.letter) : ""});
    }
}

// Every other byte is no option: each draws getopt's diagnostic, here all
// in one group, so that a letter that takes a value would take the rest as
// its own, and parsing goes on after them. ':' is no letter, and '-' is
// one within a group, where it is no "--".
TEST(TraceFlagsProgram, EveryOtherByteIsAnInvalidOption)
{
    std::string group = "-";
    std::string diagnostics;
    for (int byte = 1; byte < 256; byte++) {
        const char letter = (char)byte;
        if (letter != ':' && OPTIONS.find(letter) != std::string::npos)
            continue;
        group += letter;
        diagnostics += invalid_option(letter);
    }
    expect_run({{group, "-d", "5"}, index_lines({5}), diagnostics});
}

// With POSIXLY_CORRECT set, to any value, the first argument that is not
// an option ends the options, as "--" does.
TEST(TraceFlagsProgram, PosixlyCorrectStopsAtTheFirstOperand)
{
    const std::vector<std::string> posix = {"POSIXLY_CORRECT=1"};
    const Case cases[] = {
        {{"x", "-d", "3"}, "", "", posix},
        {{"-d", "1", "x", "-d", "2"}, index_lines({1}), "", posix},
        {{"-c", "-L", "x", "-d", "1", "y", "-Q"}, index_lines({1}), "", posix},
        {{"-d", "1", "x", "-d", "2"}, index_lines({1}), "", {"POSIXLY_CORRECT="}},
    };
    for (const Case &c : cases)
        expect_run(c);
}

TEST(TraceFlagsProgram, OptionErrorsAreGetoptsAndIgnored)
{
    // A bad letter does not end its cluster: "-cQd" reports Q and still takes "4" as the value of
    // -d.
    const Case cases[] = {
        {{"-Q"}, "", invalid_option('Q')},
        {{"-d"}, "", missing_value('d')},
        {{"-d", "5", "-B"}, index_lines({5}), missing_value('B')},
        {{"-cQd", "4"}, index_lines({4}), invalid_option('Q')},
    };
    for (const Case &c : cases)
        expect_run(c);
}

TEST(TraceFlagsProgram, TraceIsWrittenOutBeforeTheNextDiagnostic)
{
    // stdout into a pipe is fully buffered until the first parsed -d.
    RunResult r = run({PROGRAM, "-d", "5", "-Q", "-d", "6"}, {.merge_stderr = true});
    EXPECT_EQ(index_lines({5}) + invalid_option('Q') + index_lines({6}), r.out);
    EXPECT_EQ(0, r.status);
    r = run({PROGRAM, "-Q", "-d", "5", "-Q", "-d", "6"}, {.merge_stderr = true});
    EXPECT_EQ(invalid_option('Q') + index_lines({5}) + invalid_option('Q') + index_lines({6}), r.out);
    EXPECT_EQ(0, r.status);
}

TEST(TraceFlagsProgram, TraceOnATerminal)
{
    // Line by line from the start, and unbuffered after the first -d.
    RunResult r = run({PROGRAM, "-Q", "-d", "3-5.2,7", "-Q", "-d", ""},
                      {.merge_stderr = true, .stdout_to = Stdout::TERMINAL});
    EXPECT_EQ(invalid_option('Q') + index_lines({3, 4, 5, 7}) + invalid_option('Q') +
                         index_range(0, 99), r.out);
    EXPECT_EQ(0, r.status);
}

TEST(TraceFlagsProgram, LongFlagTexts)
{
    std::string text;
    std::string lines;
    for (unsigned i = 0; i < 20000; i++) {
        // Since 7 and 100 share no factor, each run of 100 items names every entry once, out of
        // order. The text comes to 58,000 characters; Linux limits a single argument to 128 KiB
        // with 4 KiB pages, so a much longer one could not be passed.
        text += std::to_string(i * 7 % 100) + ",";
        lines += index_lines({i * 7 % 100});
    }
    // The trailing comma is kept here, and the empty item after it prints the extra line for 0.
    expect_run({{"-d", text}, lines + index_lines({0})});
    // 10^300 - 1 is 2^32 - 1 modulo 2^32, and 10^300 + 2^32 + 42 is 42.
    const std::string nines(300, '9');
    const std::string plus_42 = "1" + std::string(290, '0') + "4294967338";
    // The second text runs from 42 to 2^32 - 1, which is limited to 99.
    expect_run({{"-d", nines, "-d", plus_42 + "-" + nines}, index_lines({99}) + index_range(42, 99)});
}

TEST(TraceFlagsProgram, FailedWriteIsReported)
{
    const std::vector<std::vector<std::string>> failing = {{"-d", "5"}, {"-d", "1", "-d", "2"}, {"-d", ""}};
    for (const auto &args : failing) {
        SCOPED_TRACE("arguments" + joined(args));
        RunResult r = run(command(args), {.stdout_to = Stdout::FILE, .stdout_file = "/dev/full"});
        EXPECT_EQ("trace-flags: write error: No space left on device\n", r.err);
        EXPECT_EQ(1, r.status);
    }
    // Nothing printed, nothing failed.
    const std::vector<std::vector<std::string>> silent = {{}, {"-dANSI"}, {"-d", "5-1"}};
    for (const auto &args : silent) {
        SCOPED_TRACE("arguments" + joined(args));
        RunResult r = run(command(args), {.stdout_to = Stdout::FILE, .stdout_file = "/dev/full"});
        EXPECT_EQ("", r.err);
        EXPECT_EQ(0, r.status);
    }
}

TEST(TraceFlagsProgram, BrokenPipeEndsBySigpipe)
{
    RunResult r = run({PROGRAM, "-d", "0-99"}, {.stdout_to = Stdout::BROKEN_PIPE});
    EXPECT_EQ(128 + SIGPIPE, r.status);
}

}  // namespace
