// tTflag on a vector with guard bytes on both sides: the lines it prints,
// the entries it sets, and nothing touched outside the vector.

#include "index_lines.h"
#include "stdout_capture.h"
#include "trace_flags.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

using testing_support::stdout_of;

namespace {

// The fixture lays a vector of up to SIZE bytes inside a larger array, hands it to tTsetup and
// then compares both the captured trace and the bytes left behind with what a test expects. SetUp
// installs a fresh vector before each test, and a test calls install again when it needs a clean
// or smaller one. Between installs the entries accumulate, so one final check can cover several
// flag calls.
constexpr uint32_t SIZE = 100;
constexpr int GUARD = 32;
constexpr unsigned char GUARD_BYTE = 0xa5;

using Entries = std::vector<std::pair<unsigned, unsigned>>;  // flag number, level

Entries levels(unsigned first, unsigned last, unsigned level)
{
    Entries entries;
    for (unsigned n = first; n <= last; n++)
        entries.push_back({n, level});
    return entries;
}

class TraceFlags : public ::testing::Test {
protected:
    void SetUp() override { install(SIZE); }

    // The guard fill must come before the zeroing, which then clears just the first size bytes.
    // With size 4, the 96 unused bytes of the vector's space stay guard bytes too. A size above
    // SIZE would eat into the upper guard. The default flags are what an empty flag text stands
    // for.
    void install(uint32_t size, const char *default_flags = "0-99.1")
    {
        memset(bytes, GUARD_BYTE, sizeof bytes);
        memset(vector(), 0, size);
        installed = size;
        tTsetup(vector(), size, default_flags);
    }

    unsigned char *vector() { return bytes + GUARD; }

    std::string flag(const std::string &text)
    {
        return stdout_of([&] { tTflag(text.c_str()); });
    }

    // Every entry as expected, the others 0, and every guard byte intact.
    void expect_entries(const Entries &set)
    {
        // Widened to unsigned, so that a mismatch prints numbers and not characters. Each n in set
        // must be below installed, because want is indexed unchecked; a number named twice keeps
        // its last level.
        std::vector<unsigned> want(installed, 0);
        for (auto [n, level] : set)
            want[n] = level;
        EXPECT_EQ(want, std::vector<unsigned>(vector(), vector() + installed));
        expect_guards();
    }

    void expect_guards()
    {
        // The assertion leaves this function at the first damaged byte. Its offset is signed:
        // index 0 is reported as -32, and the first byte after a vector of 100 as 100.
        for (size_t i = 0; i < sizeof bytes; i++) {
            if (i < GUARD || i >= GUARD + installed) {
                ASSERT_EQ(GUARD_BYTE, bytes[i]) << "byte " << (long)i - GUARD << " from the vector's start";
            }
        }
    }

    unsigned char bytes[GUARD + SIZE + GUARD];
    uint32_t installed = 0;
};

// The lines are kept apart from the entries because they show order and repeats, which the final
// levels cannot: "7,," prints 7, 0, 0 but leaves just two entries set.
struct Case {
    std::string text;
    std::string lines;
    Entries entries;
};

TEST_F(TraceFlags, EveryFormOfFlagText)
{
    // A missing number reads as 0 and a missing level as 1, but "5." gives level 0. So "5-" runs
    // from 5 down to 0 and names nothing, while "a" is a separator between two empty items.
    // Numbers wrap at 2^32 and are then limited to the last entry: 4294967396 becomes 100, then
    // 99. Levels keep their low eight bits: 300 is stored as 44. The literal "5\xe9" "3" is split
    // because 3 would otherwise continue the hex escape.
    const Case cases[] = {
        {"3-5.2,7", index_lines({3, 4, 5, 7}), {{3, 2}, {4, 2}, {5, 2}, {7, 1}}},
        {"", index_range(0, 99), levels(0, 99, 1)},
        {"5,", index_lines({5, 0}), {{5, 1}, {0, 1}}},
        {"7,,", index_lines({7, 0, 0}), {{7, 1}, {0, 1}}},
        {",", index_lines({0, 0}), {{0, 1}}},
        {",,", index_lines({0, 0, 0}), {{0, 1}}},
        {"a", index_lines({0, 0}), {{0, 1}}},
        {"ansi", index_lines({0, 0, 0, 0, 0}), {{0, 1}}},
        {"ANSI", index_lines({0, 0, 0, 0, 0}), {{0, 1}}},
        {"-5", index_range(0, 5), levels(0, 5, 1)},
        {"-", index_lines({0}), {{0, 1}}},
        {"5-", "", {}},
        {"5-.3", "", {}},
        {"5.", index_lines({5}), {{5, 0}}},
        {".3", index_lines({0}), {{0, 3}}},
        {"3--5", index_lines({5}), {{5, 1}}},
        {"3.2.5", index_lines({3, 5}), {{3, 2}, {5, 1}}},
        {"3.2-5", index_lines({3, 5}), {{3, 2}, {5, 1}}},
        {"3-5-7", index_lines({3, 4, 5, 7}), {{3, 1}, {4, 1}, {5, 1}, {7, 1}}},
        {"200", index_lines({99}), {{99, 1}}},
        {"98-1000.2", index_lines({98, 99}), {{98, 2}, {99, 2}}},
        {"200-50", "", {}},
        {"4294967295", index_lines({99}), {{99, 1}}},
        {"4294967296", index_lines({0}), {{0, 1}}},
        {"4294967396", index_lines({99}), {{99, 1}}},
        {"4294967395", index_lines({99}), {{99, 1}}},  // 2^32 + 99
        {"4294967295-3", "", {}},
        {"1.255", index_lines({1}), {{1, 255}}},
        {"1.256", index_lines({1}), {{1, 0}}},
        {"1.300", index_lines({1}), {{1, 44}}},
        {"2-4.1000", index_lines({2, 3, 4}), levels(2, 4, 232)},
        {"1.4294967297", index_lines({1}), {{1, 1}}},  // 2^32 + 1: wraps, not saturated
        {"5\xe9" "3", index_lines({5, 3}), {{5, 1}, {3, 1}}},
        // A text that begins with a top-bit byte is not the empty text.
        {"\xe9" "5", index_lines({0, 5}), {{0, 1}, {5, 1}}},
        {"07", index_lines({7}), {{7, 1}}},
        {"99-99", index_lines({99}), {{99, 1}}},
        {"0-0.0", index_lines({0}), {{0, 0}}},
        {"1-3x", index_lines({1, 2, 3, 0}), {{1, 1}, {2, 1}, {3, 1}, {0, 1}}},
        {"2 4\t6", index_lines({2, 4, 6}), {{2, 1}, {4, 1}, {6, 1}}},
        {"9-8,8-9.4", index_lines({8, 9}), {{8, 4}, {9, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("flag text \"" + c.text + "\"");
        install(SIZE);
        EXPECT_EQ(c.lines, flag(c.text));
        expect_entries(c.entries);
    }
}

TEST_F(TraceFlags, NoByteFromTheTopHalfIsADigit)
{
    // Where char is signed these bytes are negative values. Each must end the number 1 and let 2.3
    // start a new item.
    for (int byte = 0x80; byte <= 0xff; byte++) {
        SCOPED_TRACE(byte);
        install(SIZE);
        EXPECT_EQ(index_lines({1, 2}), flag(std::string("1") + (char)byte + "2.3"));
        expect_entries({{1, 1}, {2, 3}});
    }
}

TEST_F(TraceFlags, NumbersOfHundredsOfDigitsWrap)
{
    // 10^300 is a multiple of 2^64, so only the reduction modulo 2^32 reads
    // 10^300 + 2^32 + 42 as 42; 10^300 - 1 reads as 2^32 - 1.
    const std::string ten_to_300 = "1" + std::string(300, '0');
    const std::string plus_42 = "1" + std::string(290, '0') + "4294967338";
    EXPECT_EQ(index_lines({7}), flag(std::string(400, '0') + "7"));
    EXPECT_EQ(index_lines({0}), flag(ten_to_300));
    // The same text serves as both ends of the range and as the level, so all three must reduce to
    // 42.
    EXPECT_EQ(index_lines({42}), flag(plus_42 + "-" + plus_42 + "." + plus_42));
    EXPECT_EQ(index_lines({99}), flag(std::string(300, '9')));
    expect_entries({{7, 1}, {0, 1}, {42, 42}, {99, 1}});
}

TEST_F(TraceFlags, ThousandsOfItems)
{
    std::string text;
    std::string lines;
    for (unsigned i = 0; i < 5000; i++) {
        // Each entry is named 50 times, with levels 0 to 49, so the last round decides.
        text += std::to_string(i % 100) + "." + std::to_string(i / 100) + ",";
        lines += index_lines({i % 100});
    }
    // A trailing comma would add an empty item, printing one more 0 and resetting entry 0 from 49
    // to 1.
    text.pop_back();
    EXPECT_EQ(lines, flag(text));
    expect_entries(levels(0, 99, 49));
    // 3000 separators in a row leave 3001 empty items, each naming entry 0.
    std::string zeros;
    for (int i = 0; i < 3001; i++)
        zeros += index_lines({0});
    install(SIZE);
    EXPECT_EQ(zeros, flag(std::string(3000, ',')));
    expect_entries({{0, 1}});
}

TEST_F(TraceFlags, EntriesKeepTheirLevelUntilNamedAgain)
{
    EXPECT_EQ(index_range(0, 9), flag("0-9.3"));
    // Level 0 still prints its lines, though it clears entries 5 to 7.
    EXPECT_EQ(index_lines({5, 6, 7, 20}), flag("5-7.0,20.9"));
    EXPECT_EQ(index_lines({6}), flag("6"));
    expect_entries({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 0}, {6, 1}, {7, 0}, {8, 3}, {9, 3}, {20, 9}});
}

TEST_F(TraceFlags, EachCallUsesWhatIsInstalledLast)
{
    unsigned char first[SIZE] = {};
    tTsetup(first, SIZE, "0-99.1");
    // Replaces the local array as the target, with a smaller size and other defaults, so a
    // leftover of any of the three would show.
    install(4, "1-2.9");
    EXPECT_EQ(index_lines({1, 2}), flag(""));
    expect_entries({{1, 9}, {2, 9}});
    EXPECT_EQ(index_range(0, 3), flag("0-99.5"));
    expect_entries(levels(0, 3, 5));
    EXPECT_EQ(std::vector<unsigned char>(SIZE, 0), std::vector<unsigned char>(first, first + SIZE));
}

TEST_F(TraceFlags, OneEntryTakesEveryFlagNumber)
{
    install(1);
    // Both ends of 5-7 are limited to entry 0, which makes one line and not three; the last item
    // leaves level 8.
    EXPECT_EQ(index_lines({0, 0, 0}), flag("5-7.3,200,4294967295.8"));
    expect_entries({{0, 8}});
}

TEST_F(TraceFlags, SizeZeroDoesNothing)
{
    install(0);
    EXPECT_EQ("", flag("0-99.1"));
    EXPECT_EQ("", flag(""));
    // With nothing installed, the whole array counts as guard.
    expect_guards();
}

}  // namespace
