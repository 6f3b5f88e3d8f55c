/*
 * Builds the identity line that a program should end with from this process's own users and
 * groups, and compares it as one string with what the fault library printed. A run goes through
 * run_keeping_identity, which asks for the report, starts the program and hands the captured
 * stream to the check, which also removes the report from it.
 */
#include "identity_at_exit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace testing_support {

const char REPORT_IDENTITY[] = "PATHTRACE_REPORT_IDENTITY=1";

// The start of the report's line.
static const char IDENTITY_LINE[] = "fault: identity ";

std::string caller_identity(const std::string &euid, std::vector<int> blocked)
{
    // A given euid stands for the effective group too: "1002" yields euid=1002 and egid=1002,
    // while the real ones stay this process's.
    const std::string effective_user = euid.empty() ? std::to_string(geteuid()) : euid;
    const std::string effective_group = euid.empty() ? std::to_string(getegid()) : euid;
    // unique drops only neighbouring duplicates, so the sort must come first: {15, 1, 15} becomes
    // "1,15".
    std::sort(blocked.begin(), blocked.end());
    blocked.erase(std::unique(blocked.begin(), blocked.end()), blocked.end());
    std::string signals;
    for (int signo : blocked)
        signals += (signals.empty() ? "" : ",") + std::to_string(signo);
    return "ruid=" + std::to_string(getuid()) + " euid=" + effective_user + " rgid=" + std::to_string(getgid()) +
           " egid=" + effective_group + " blocked=" + (signals.empty() ? "none" : signals);
}

void check_identity_at_exit(std::string &text, const std::string &expected, bool ended_at_once)
{
    const size_t prefix = strlen(IDENTITY_LINE);
    std::vector<std::string> reported;
    for (size_t at = 0; (at = text.find(IDENTITY_LINE, at)) != std::string::npos;) {
        // Only a match at the start of a line counts; the same words inside a line stay in the
        // text.
        if (at > 0 && text[at - 1] != '\n') {
            at++;
            continue;
        }
        const size_t newline = std::min(text.find('\n', at), text.size());
        reported.push_back(text.substr(at + prefix, newline - at - prefix));
        // After the erase the following line begins at the same position, so at stays put. On a
        // last line without a newline the count is one too many, which erase cuts to the end.
        text.erase(at, newline + 1 - at);
    }
    // Neither _exit nor a signal runs the library's report at exit.
    if (ended_at_once) {
        EXPECT_EQ(0u, reported.size()) << "the fault library reported an identity at exit where the run "
                                          "was to end at once";
        return;
    }
    // ASSERT returns from here on a mismatch, so reported[0] is never read from an empty list.
    ASSERT_EQ(1u, reported.size()) << "the fault library's report of the identity at exit, once";
    EXPECT_EQ(expected, reported[0]) << "the identity that the program ended with";
}

RunResult run_keeping_identity(const std::vector<std::string> &argv, RunOptions options,
                               const IdentityAtExit &identity)
{
    const std::string euid_entry = "PATHTRACE_EUID=";
    std::string euid;
    // The last matching entry wins, those of the launcher coming after those of env.
    for (const std::vector<std::string> *entries : {&options.env, &options.launcher})
        for (const std::string &entry : *entries)
            if (entry.rfind(euid_entry, 0) == 0)
                euid = entry.substr(euid_entry.size());
    options.env.push_back(REPORT_IDENTITY);
    RunResult result = run(argv, options);
    check_identity_at_exit(options.merge_stderr ? result.out : result.err,
                           identity.expected.empty() ? caller_identity(euid, options.blocked) : identity.expected,
                           identity.ends_at_once || result.status >= 128);
    return result;
}

}  // namespace testing_support
