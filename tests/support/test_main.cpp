// The tests' GoogleTest main. It differs from GoogleTest's own in one thing:
// where two values of several lines differ, GoogleTest prints their diff
// with the first value as "-" and the second as "+". The tests write
// EXPECT_EQ(actual, expected), so that diff is turned round here and
// labelled as the shell checks label theirs: "--- expected", "+++ actual".

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char DIFF_START[] = "\nWith diff:\n";

bool is_diff_line(const std::string &line)
{
    return line.rfind("@@ ", 0) == 0 || line.rfind(' ', 0) == 0 || line.rfind('-', 0) == 0 ||
           line.rfind('+', 0) == 0;
}

// "-" for "+" and back.
char turned(char side)
{
    return side == '-' ? '+' : '-';
}

// "@@ -1,3 +1,4 @@" read the other way round, "-" first.
std::string turned_header(const std::string &header)
{
    if (header.size() < 6 || header.compare(header.size() - 3, 3, " @@") != 0)
        return header;
    const std::string inner = header.substr(3, header.size() - 6);
    std::string minus, plus;
    size_t start = 0;
    while (start < inner.size()) {
        size_t end = inner.find(' ', start);
        if (end == std::string::npos)
            end = inner.size();
        std::string range = inner.substr(start, end - start);
        range[0] = turned(range[0]);
        (range[0] == '-' ? minus : plus) = range;
        start = end + 1;
    }
    return "@@ " + minus + (!minus.empty() && !plus.empty() ? " " : "") + plus + " @@";
}

// The message with its diff, if it has one, turned round and labelled;
// within each change the lines that are now "-" come first, as in any diff.
std::string with_diff_turned(const std::string &message)
{
    const size_t start = message.find(DIFF_START);
    if (start == std::string::npos)
        return message;
    std::string out = message.substr(0, start + sizeof DIFF_START - 1) + "--- expected\n+++ actual\n";
    std::vector<std::string> minus, plus;
    auto end_change = [&] {
        for (const std::string &line : minus)
            out += line + "\n";
        for (const std::string &line : plus)
            out += line + "\n";
        minus.clear();
        plus.clear();
    };
    size_t at = start + sizeof DIFF_START - 1;
    while (at < message.size()) {
        size_t end = message.find('\n', at);
        if (end == std::string::npos)
            end = message.size();
        std::string line = message.substr(at, end - at);
        if (line.empty() || !is_diff_line(line))
            break;
        if (line[0] == '-' || line[0] == '+') {
            line[0] = turned(line[0]);
            (line[0] == '-' ? minus : plus).push_back(line);
        } else {
            end_change();
            out += (line[0] == '@' ? turned_header(line) : line) + "\n";
        }
        at = end + 1;
    }
    end_change();
    if (at < message.size())
        out += message.substr(at);
    return out;
}

// GoogleTest's printer, given each result with its diff turned round.
class TurnedDiffPrinter : public ::testing::TestEventListener {
  public:
    explicit TurnedDiffPrinter(::testing::TestEventListener *printer) : printer_(printer) {}

    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        const std::string message = with_diff_turned(result.message());
        printer_->OnTestPartResult(
            ::testing::TestPartResult(result.type(), result.file_name(), result.line_number(), message.c_str()));
    }

    void OnTestProgramStart(const ::testing::UnitTest &u) override { printer_->OnTestProgramStart(u); }
    void OnTestIterationStart(const ::testing::UnitTest &u, int i) override { printer_->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest &u) override { printer_->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest &u) override { printer_->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const ::testing::TestSuite &s) override { printer_->OnTestSuiteStart(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseStart(const ::testing::TestCase &s) override { printer_->OnTestCaseStart(s); }
#endif
    void OnTestStart(const ::testing::TestInfo &t) override { printer_->OnTestStart(t); }
    void OnTestDisabled(const ::testing::TestInfo &t) override { printer_->OnTestDisabled(t); }
    void OnTestEnd(const ::testing::TestInfo &t) override { printer_->OnTestEnd(t); }
    void OnTestSuiteEnd(const ::testing::TestSuite &s) override { printer_->OnTestSuiteEnd(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseEnd(const ::testing::TestCase &s) override { printer_->OnTestCaseEnd(s); }
#endif
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest &u) override
    {
        printer_->OnEnvironmentsTearDownStart(u);
    }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest &u) override { printer_->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const ::testing::UnitTest &u, int i) override { printer_->OnTestIterationEnd(u, i); }
    void OnTestProgramEnd(const ::testing::UnitTest &u) override { printer_->OnTestProgramEnd(u); }

  private:
    std::unique_ptr<::testing::TestEventListener> printer_;
};

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    if (::testing::TestEventListener *printer = listeners.Release(listeners.default_result_printer()))
        listeners.Append(new TurnedDiffPrinter(printer));
    return RUN_ALL_TESTS();
}
