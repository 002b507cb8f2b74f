// SPDX-License-Identifier: Apache-2.0
// The character set of LC_CTYPE for the life of a guard, for the tests of what the locale
// decides: the columns of a text, which bytes it prints.
#ifndef TOLVANE_TESTS_CTYPE_LOCALE_H
#define TOLVANE_TESTS_CTYPE_LOCALE_H

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

// LC_CTYPE set to name for the life of this, then the one before.
class ctype_locale {
  public:
    explicit ctype_locale(const char *name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~ctype_locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    ctype_locale(const ctype_locale &) = delete;
    ctype_locale &operator=(const ctype_locale &) = delete;
    bool ok() const { return ok_; }

  private:
    std::string saved_;
    bool ok_;
};

// Ends the test where the locale is not generated: as skipped, or as failed where the tests
// of the locales must run (TOLVANE_REQUIRE_LOCALE_TESTS=1, as in CI).
#define SKIP_WITHOUT_CTYPE_LOCALE(name)                                         \
    do {                                                                        \
        if (!ctype_locale(name).ok()) {                                         \
            const char *required = std::getenv("TOLVANE_REQUIRE_LOCALE_TESTS"); \
            if (required != nullptr && std::strcmp(required, "1") == 0)         \
                FAIL() << "the locale " << (name) << " is not generated";       \
            GTEST_SKIP() << "the locale " << (name) << " is not generated";     \
        }                                                                       \
    } while (false)

#endif
