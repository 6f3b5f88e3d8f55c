// Skipping a test for a reason, except in CI.
#ifndef TESTS_SUPPORT_SKIP_H
#define TESTS_SUPPORT_SKIP_H

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// True where the environment has CI=true.
bool in_ci();

// The end of the name of every test suite whose tests need real root, not
// user 0 of a user namespace: CTest labels their tests root-only.
constexpr char ROOT_ONLY_SUFFIX[] = "AsRoot";

// "" as real root, else why `what` cannot be done here. A test that calls
// it outside a suite named ...AsRoot fails: it would lack the label.
std::string needs_root(const std::string &what);

}  // namespace testing_support

// Skips the current test, stating the reason; where CI=true it fails the
// test instead with the same reason, so that a tool or a right missing in
// CI never passes unseen. Returns from the calling function either way.
#define SKIP_TEST(reason)                                                             \
    do {                                                                              \
        const std::string skip_reason_ = (reason);                                    \
        if (::testing_support::in_ci())                                               \
            GTEST_FAIL() << skip_reason_ << " (CI=true: a test that would skip fails)"; \
        GTEST_SKIP() << skip_reason_;                                                 \
    } while (0)

#endif
