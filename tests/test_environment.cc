// SPDX-License-Identifier: Apache-2.0
// Every test binary holds this check that ctest gave its tests the whole environment of
// tests/CMakeLists.txt, not only its first variable. TOLVANE_TEST_BINARY names the binary,
// so that each has a test of its own name; run outside ctest, the check skips.
#include <gtest/gtest.h>

#include <cstdlib>

namespace test_environment {

namespace {

#define TOLVANE_ENVIRONMENT_TEST(binary) TEST(TestEnvironment, binary)

TOLVANE_ENVIRONMENT_TEST(TOLVANE_TEST_BINARY) {
    // The first variable of the list: the others must be there beside it.
    if (std::getenv("TOLVANE_TEST_ENVIRONMENT") == nullptr)
        GTEST_SKIP() << "not run by ctest";
    EXPECT_STREQ(std::getenv("TZ"), "UTC");
    EXPECT_STREQ(std::getenv("LC_ALL"), "C");
}

}  // namespace

}  // namespace test_environment
