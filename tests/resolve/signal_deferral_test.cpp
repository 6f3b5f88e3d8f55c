// The signal deferral around a privileged retry.

#include "privileged_retry.h"
#include "resolver_testing.h"
#include "resolve.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// With a null set sigprocmask only reports the mask. The call still goes through the wrapper, so
// it raises the counter and would use up an armed failure: call it outside a counted stretch.
sigset_t current_mask()
{
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

// Compares by membership, as sigset_t has no equality operator.
bool same_mask(const sigset_t &a, const sigset_t &b)
{
    for (int signo = 1; signo <= 64; signo++)
        if (sigismember(&a, signo) != sigismember(&b, signo))
            return false;
    return true;
}

// Whether this process can block signo: blocked, the mask read back, and
// put back as it was. The C library refuses some numbers, and an emulator
// may keep some for itself (qemu-user those at the top).
bool can_block(int signo)
{
    sigset_t one;
    sigset_t old;
    sigemptyset(&one);
    if (signo == SIGKILL || signo == SIGSTOP || sigaddset(&one, signo) != 0)
        return false;
    sigprocmask(SIG_BLOCK, &one, &old);
    sigset_t now = current_mask();
    bool blocked = sigismember(&now, signo) == 1;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return blocked;
}

// Each test starts from a known mask with SIGUSR1 blocked by the caller, and
// puts the original back.
class SignalDeferral : public ::testing::Test {
protected:
    void SetUp() override
    {
        sigprocmask(SIG_SETMASK, nullptr, &original);
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigprocmask(SIG_SETMASK, &usr1, nullptr);
        before = current_mask();
    }
    void TearDown() override
    {
        // Ends a deferral that a failed test left open, which would otherwise carry over into the
        // next one. It must come before the original mask is set, since it may put back the mask
        // with SIGUSR1 blocked.
        enable_signaling();
        sigprocmask(SIG_SETMASK, &original, nullptr);
    }

    sigset_t original;
    sigset_t before;
};

TEST_F(SignalDeferral, DefersOneToSixtyThreeAndPutsTheMaskBack)
{
    bool blockable[64] = {};
    for (int signo = 1; signo <= 63; signo++)
        blockable[signo] = can_block(signo);
    // Every process can block the standard signals but SIGKILL and SIGSTOP:
    // a probe that finds otherwise is broken.
    for (int signo = 1; signo < 32; signo++) {
        if (signo != SIGKILL && signo != SIGSTOP) {
            EXPECT_TRUE(blockable[signo]) << "the probe cannot block signal " << signo;
        }
    }
    EXPECT_EQ(0, delay_signaling());
    sigset_t during = current_mask();
    for (int signo = 1; signo <= 63; signo++) {
        if (blockable[signo]) {
            EXPECT_TRUE(sigismember(&during, signo)) << "signal " << signo;
        }
    }
    EXPECT_FALSE(sigismember(&during, 64)) << "signal 64 is not deferred";

    EXPECT_EQ(0, enable_signaling());
    sigset_t after = current_mask();
    EXPECT_TRUE(same_mask(after, before));
    EXPECT_TRUE(sigismember(&after, SIGUSR1)) << "a signal blocked before stays blocked";
}

// The set that the deferral asks to block, read from the call rather than
// from the mask that results: an emulator that keeps signals for itself
// (qemu-user 63 and 64) cannot hide one left out. It is every signal that
// a set can hold but 64; SIGKILL and SIGSTOP, which no mask holds, count
// either way.
TEST_F(SignalDeferral, AsksToBlockEverySignalButSixtyFour)
{
    sigset_t full;
    sigfillset(&full);
    start_call_log();
    EXPECT_EQ(0, delay_signaling());
    EXPECT_EQ(std::vector<std::string>{"block"}, call_log());
    const sigset_t asked = last_blocked_set();
    for (int signo = 1; signo <= 64; signo++) {
        if (signo == SIGKILL || signo == SIGSTOP)
            continue;
        const bool deferred = signo != 64 && sigismember(&full, signo) == 1;
        EXPECT_EQ(deferred, sigismember(&asked, signo) == 1) << "signal " << signo;
    }
}

// A repeat becomes user 0 only once signals are deferred, and lets them
// through again only once it is back: no signal is handled as user 0.
TEST_F(SignalDeferral, UserZeroOnlyWhileSignalsAreDeferred)
{
    constexpr uid_t CALLER = 65534;
    std::vector<std::string> during;
    uid_t euid_during = CALLER;
    pretend_effective_user(CALLER);
    start_call_log();
    repeat_as_user_zero([&] {
        during = call_log();
        euid_during = geteuid();
        return 0;
    });
    stop_pretending();
    EXPECT_EQ((std::vector<std::string>{"block", "seteuid(0)"}), during);
    EXPECT_EQ(0u, euid_during);
    EXPECT_EQ((std::vector<std::string>{"block", "seteuid(0)", "seteuid(65534)", "setmask"}), call_log());
}

TEST_F(SignalDeferral, EnableWithoutDeferralChangesNothing)
{
    int calls = call_counts().sigprocmask;
    EXPECT_EQ(0, enable_signaling());
    EXPECT_EQ(calls, call_counts().sigprocmask);
    EXPECT_TRUE(same_mask(current_mask(), before));
}

TEST_F(SignalDeferral, DoesNotNest)
{
    int calls = call_counts().sigprocmask;
    EXPECT_EQ(0, delay_signaling());
    EXPECT_EQ(0, delay_signaling());
    EXPECT_EQ(calls + 1, call_counts().sigprocmask) << "the second deferral touches nothing";
    EXPECT_EQ(0, enable_signaling());
    EXPECT_EQ(0, enable_signaling());
    EXPECT_EQ(calls + 2, call_counts().sigprocmask) << "the second enable touches nothing";
    EXPECT_TRUE(same_mask(current_mask(), before)) << "one enable ends both";
}

TEST_F(SignalDeferral, FailedDeferralLeavesTheMaskAlone)
{
    fail_next_sigprocmask();
    EXPECT_EQ(-1, delay_signaling());
    int calls = call_counts().sigprocmask;
    // Nothing was saved, so nothing may be put back.
    EXPECT_EQ(0, enable_signaling());
    EXPECT_EQ(calls, call_counts().sigprocmask);
    EXPECT_TRUE(same_mask(current_mask(), before));

    // The next deferral works as usual.
    EXPECT_EQ(0, delay_signaling());
    EXPECT_EQ(0, enable_signaling());
    EXPECT_TRUE(same_mask(current_mask(), before));
}

TEST_F(SignalDeferral, FailedEnableStillEndsTheDeferral)
{
    EXPECT_EQ(0, delay_signaling());
    fail_next_sigprocmask();
    EXPECT_EQ(-1, enable_signaling());
    int calls = call_counts().sigprocmask;
    EXPECT_EQ(0, enable_signaling());
    EXPECT_EQ(calls, call_counts().sigprocmask);
}

// Needs a process that has never deferred: the death test runs it in a fresh
// copy of the test binary. Under an emulator the kernel refuses to start the
// target's program itself, which that copy needs, so there the child is a
// fork, as fresh where the test runs alone in its process, as under CTest.
TEST(SignalDeferralDeathTest, SetIsBuiltOnFirstNeedOnly)
{
#ifdef PATHTRACE_EMULATOR
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    EXPECT_EXIT(
        {
            char resolved[MAXPATHLEN];
            fb_realpath("/", resolved);
            if (call_counts().sigaddset != 0 || call_counts().sigprocmask != 0)
                _exit(1);
            delay_signaling();
            enable_signaling();
            if (call_counts().sigaddset != 63)
                _exit(2);
            delay_signaling();
            enable_signaling();
            _exit(call_counts().sigaddset == 63 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
