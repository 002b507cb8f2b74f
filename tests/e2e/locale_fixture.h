// SPDX-License-Identifier: Apache-2.0
// What the end-to-end tests of the translations share: the platform they run on, a fixture
// that runs them only where a translation is installed and its locale generated, and the
// layout of a help text on a terminal.
#ifndef TOLVANE_E2E_LOCALE_FIXTURE_H
#define TOLVANE_E2E_LOCALE_FIXTURE_H

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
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

// An answer typed at the question, what it is taken for, and how often it was asked.
struct answer_case {
    const char *input;
    int answer;
    int prompts;
};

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
        if (locale_tests_required())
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

    // The disconnect of SB4 at a terminal, answered as each case says: the platform's
    // question, the prompt shown (the question, a blank and choices) as often as the case
    // asks, and the board as the answer leaves it; a refusal ends with refused.
    void expect_answers(const std::vector<answer_case> &cases, const std::string &question,
                        const std::string &choices, const std::string &refused) const {
        for (const answer_case &c : cases) {
            SCOPED_TRACE(c.input);
            tolvane_run r;
            r.args = {"-d", "3", "-c", "disconnect", "SB4"};
            r.platform = PLATFORM;
            run_outcome res = run_tolvane_pty(in_locale(r), c.input);

            std::vector<nlohmann::json> asked = res.callbacks();
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0]["callback"], "confirm");
            EXPECT_EQ(asked[0]["answer"], c.answer);
            EXPECT_EQ(asked[0]["prompt"], question);
            std::string prompts;
            for (int i = 0; i < c.prompts; i++)
                prompts += question + " " + choices;
            nlohmann::json after = nlohmann::json::parse(res.platform_after);
            if (c.answer == 1) {
                EXPECT_EQ(res.status, 0);
                EXPECT_EQ(res.err, prompts);
                EXPECT_EQ(after["attachment_points"][0]["r_state"], "disconnected");
            } else {
                EXPECT_EQ(res.status, 1);
                EXPECT_EQ(res.err, prompts + refused);
                EXPECT_EQ(after["attachment_points"][0]["r_state"], "connected");
            }
        }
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

// Three records of domain 3 with the times of the When column: one of 2020 before December,
// one of December 2020 and one of two hours ago.
inline std::string times_platform(time_t recent) {
    return R"({ "version": 1, "domains": [ { "id": 3 } ],
      "attachment_points": [
        { "ap_id": "SB0", "domain": 3, "status_time": 1583400000 },
        { "ap_id": "SB1", "domain": 3, "status_time": 1608800000 },
        { "ap_id": "SB2", "domain": 3, "status_time": )" +
           std::to_string(recent) + R"( } ] })";
}

// The hardware function assign of the n operands A1 to An, none of which is a board.
inline std::vector<std::string> assign_of_names(int n) {
    std::vector<std::string> args = {"-d", "3", "-y", "-x", "assign"};
    for (int i = 1; i <= n; i++)
        args.push_back("A" + std::to_string(i));
    return args;
}

// Those operands as the refusal lists them.
inline std::string names_listed(int n) {
    std::string text;
    for (int i = 1; i <= n; i++)
        text += (i == 1 ? "A" : ", A") + std::to_string(i);
    return text;
}

// The lines of a text as a terminal shows them: a tab goes on to the next multiple of eight,
// every other character of the UTF-8 text takes one column (the translations hold no wide
// characters).
inline std::vector<std::u32string> screen_lines(const std::string &text) {
    std::vector<std::u32string> lines(1);
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        if (u == '\n') {
            lines.emplace_back();
        } else if (u == '\t') {
            lines.back().append(8 - lines.back().size() % 8, U' ');
        } else if ((u & 0xc0) != 0x80) {
            lines.back().push_back(u < 0x80 ? char32_t(u) : U'?');
        }
    }
    return lines;
}

inline size_t widest_line(const std::string &text) {
    size_t widest = 0;
    for (const std::u32string &line : screen_lines(text))
        widest = std::max(widest, line.size());
    return widest;
}

// The lines of a help text whose description does not start in the help's column 26: a
// line whose option or suboption is followed by a gap of two blanks or more and text.
inline std::vector<std::string> misaligned_descriptions(const std::string &text) {
    std::vector<std::string> misaligned;
    std::istringstream lines_of_text(text);
    for (const std::u32string &line : screen_lines(text)) {
        std::string shown;
        std::getline(lines_of_text, shown);
        const size_t term = line.find_first_not_of(U' ');
        const size_t gap = term == std::u32string::npos ? term : line.find(U"  ", term);
        if (gap == std::u32string::npos)
            continue;
        const size_t description = line.find_first_not_of(U' ', gap);
        if (description != std::u32string::npos && description != 26)
            misaligned.push_back(shown);
    }
    return misaligned;
}

}  // namespace locale_fixture

#endif
