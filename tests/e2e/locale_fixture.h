// SPDX-License-Identifier: Apache-2.0
// What the end-to-end tests of each translation share: the platform they run on, a fixture
// that runs them only where the translation is installed and its locale generated, and the
// width of a text's lines on a terminal.
#ifndef TOLVANE_E2E_LOCALE_FIXTURE_H
#define TOLVANE_E2E_LOCALE_FIXTURE_H

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace locale_fixture {

// Domain 3 runs and holds a connected board and a busy one, domain 7 does not run and holds
// SB7, domain 9 refuses the operator and holds SB8; SB6 belongs to no domain.
inline const std::string PLATFORM = R"({ "version": 1,
  "domains": [ { "id": 3, "tag": "eng" }, { "id": 7, "tag": "lab", "state": 18 },
               { "id": 9, "tag": "audit", "permitted": false } ],
  "attachment_points": [
    { "ap_id": "SB4", "board_id": 4, "domain": 3, "type": "CPU", "class": "sbd",
      "r_state": "connected", "o_state": "configured", "condition": "ok" },
    { "ap_id": "SB5", "board_id": 5, "domain": 3, "busy": true, "r_state": "connected" },
    { "ap_id": "SB6", "board_id": 6, "r_state": "disconnected" },
    { "ap_id": "SB7", "board_id": 7, "domain": 7, "r_state": "connected" },
    { "ap_id": "SB8", "board_id": 8, "domain": 9, "r_state": "connected" } ],
  "faults": [ { "call": "rconfig_test", "ap_id": "SB4", "status": 99, "detail": "SB4" } ] })";

// The tests of one translation: they run only where its catalogs are installed and its
// locale is generated, else they skip; where the package is installed on purpose
// (TOLVANE_REQUIRE_LOCALE_TESTS=1) a skip would hide a broken catalog, so they fail.
class translation_test : public ::testing::Test {
  protected:
    // language names the catalogs' folder ("de"), locale the locale the runs take.
    translation_test(const char *language, const char *locale)
        : language_(language), locale_(locale) {}

    void SetUp() override {
        std::string why = missing_prerequisite();
        if (why.empty())
            return;
        const char *required = std::getenv("TOLVANE_REQUIRE_LOCALE_TESTS");
        if (required != nullptr && std::strcmp(required, "1") == 0)
            FAIL() << why;
        GTEST_SKIP() << why;
    }

    // A run in the translation's locale.
    tolvane_run in_locale(tolvane_run r) const {
        r.env.emplace_back("LC_ALL", locale_);
        return r;
    }
    run_outcome run(const std::vector<std::string> &args,
                    const std::string &platform = PLATFORM) const {
        tolvane_run r;
        r.args = args;
        r.platform = platform;
        return run_tolvane(in_locale(r));
    }

  private:
    // Why the runs cannot be made here; empty when they can.
    std::string missing_prerequisite() const {
        for (const std::string &path : e2e_fixtures::catalogs_of(language_)) {
            if (!std::filesystem::exists(path))
                return "the catalog " + path + " is not installed (install the tolvane package)";
        }
        locale_t loc = newlocale(LC_ALL_MASK, locale_, nullptr);
        if (loc == nullptr)
            return std::string("the locale ") + locale_ + " is not generated (see locale-gen)";
        freelocale(loc);
        return "";
    }

    const char *language_;
    const char *locale_;
};

// The widest line of a text on a terminal, in columns: a tab goes on to the next multiple of
// eight, every other character of the UTF-8 text takes one (the translations hold no wide
// characters).
inline size_t widest_line(const std::string &text) {
    size_t widest = 0;
    size_t column = 0;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            column = 0;
        } else if (c == '\t') {
            column = column / 8 * 8 + 8;
        } else if ((u & 0xc0) != 0x80) {
            column++;
        }
        widest = std::max(widest, column);
    }
    return widest;
}

}  // namespace locale_fixture

#endif
