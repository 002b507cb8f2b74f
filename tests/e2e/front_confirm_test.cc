// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of confirmation: who answers the library's questions, and how.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace front_confirm_test {

namespace {

// SB7 is a disconnected board of domain 3: powering it off asks one question.
const char *const PLATFORM = R"({
  "version": 1,
  "domains": [ { "id": 3, "state": 22 } ],
  "attachment_points": [
    { "ap_id": "SB7", "board_id": 7, "domain": 3, "power": "on", "type": "CPU",
      "class": "sbd", "r_state": "disconnected", "o_state": "unconfigured",
      "condition": "ok" }
  ]
})";

// The refusal reads the same for a no, -n and a run without a terminal.
const std::string NOT_CONFIRMED =
    "tolvane: operation not confirmed by the operator: SB7: answer yes at a terminal, or "
    "give -y\n";

// Builds the run that the tests share. With {"-y"} the command line becomes "-d 3 -y -x poweroff
// SB7": the extra words go in before the operand, because the tool reads words after the first
// operand as operands, not as options.
tolvane_run poweroff(std::vector<std::string> extra = {}) {
    tolvane_run r;
    r.args = {"-d", "3"};
    r.args.insert(r.args.end(), extra.begin(), extra.end());
    r.args.insert(r.args.end(), {"-x", "poweroff", "SB7"});
    r.platform = PLATFORM;
    return r;
}

// The questions the library asked and the answers it got.
std::vector<nlohmann::json> confirms(const run_outcome &res) {
    std::vector<nlohmann::json> v;
    for (const auto &cb : res.callbacks()) {
        // Indexing a const entry needs the key to exist; callbacks() has already dropped the trace
        // entries without "callback".
        if (cb["callback"] == "confirm")
            v.push_back(cb);
    }
    return v;
}

// Reads the platform file as it stood after the program ended, so it checks the effect and not the
// exit status. Index 0 is SB7, the one attachment point of PLATFORM; a missing "power" counts as
// on.
bool powered_off(const run_outcome &res) {
    auto doc = nlohmann::json::parse(res.platform_after);
    return doc["attachment_points"][0].value("power", "on") == "off";
}

TEST(FrontConfirm, WithoutATerminalEveryQuestionIsAnsweredNo) {
    // Without a text, standard input is /dev/null; with one it is a regular file. Neither is a
    // terminal, so the waiting "yes" must not count as an answer.
    for (auto stdin_text : {std::optional<std::string>(), std::optional<std::string>("yes\n")}) {
        tolvane_run r = poweroff();
        r.stdin_text = stdin_text;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.err, NOT_CONFIRMED);  // no prompt
        // ASSERT leaves the test here if nothing was asked, since the next line would index an
        // empty vector.
        ASSERT_EQ(confirms(res).size(), 1u);
        EXPECT_EQ(confirms(res)[0]["answer"], 0);
        EXPECT_FALSE(powered_off(res));
        // Zero also proves that the trace holds an exit event: without one the helper returns -1.
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
}

TEST(FrontConfirm, FixedModesNeverPrompt) {
    struct {
        const char *option;
        int answer;
        int status;
        std::string err;
    } cases[] = {{"-y", 1, 0, ""}, {"-n", 0, 1, NOT_CONFIRMED}};
    for (const auto &c : cases) {
        // The typed "yes" is there to be ignored: under -n the answer must still be 0.
        run_outcome res = run_tolvane_pty(poweroff({c.option}), "yes\n");
        EXPECT_EQ(res.status, c.status) << c.option;
        EXPECT_EQ(res.err, c.err) << c.option;
        ASSERT_EQ(confirms(res).size(), 1u);
        EXPECT_EQ(confirms(res)[0]["answer"], c.answer);
        EXPECT_EQ(powered_off(res), c.answer == 1);
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
}

TEST(FrontConfirm, AtATerminalTheOperatorIsAsked) {
    struct {
        const char *typed;
        // How often the question is written. "maybe" and "YES" are not understood and bring it
        // back, then "ye" is taken as a beginning of yes: three prompts, answer 1. An empty line
        // is a no at once.
        int prompts;
        int answer;
    } cases[] = {
        {"yes\n", 1, 1},   {"y\n", 1, 1}, {"n\n", 1, 0}, {"\n", 1, 0}, {"maybe\nYES\nye\n", 3, 1},
        {"x\n\x04", 2, 0},  // end of input
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        run_outcome res = run_tolvane_pty(poweroff(), c.typed);
        auto asked = confirms(res);
        // Asking again happens inside one confirm callback, so even three prompts leave a single
        // trace entry.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0]["answer"], c.answer);
        std::string prompt = asked[0]["prompt"].get<std::string>() + " (yes/no)? ";
        std::string expected;
        // The harness turns echo off and sends standard output to a file, so the prompts follow
        // one another directly, with no typed text or newline between them.
        for (int i = 0; i < c.prompts; i++)
            expected += prompt;
        if (c.answer == 0)
            expected += NOT_CONFIRMED;
        EXPECT_EQ(res.err, expected);
        EXPECT_EQ(res.status, c.answer == 1 ? 0 : 1);
        EXPECT_EQ(powered_off(res), c.answer == 1);
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
}

// A locale whose yes word begins its no word: glibc's ne_NP, yes "\u0939\u094b", no
// "\u0939\u094b\u0907\u0928". Built with localedef into a folder of the test's own where
// the system does not have it.
class NepaliLocale : public ::testing::Test {
  protected:
    static constexpr const char *NAME = "ne_NP.UTF-8";
    std::filesystem::path folder;  // empty: the system's own locale is used

    void SetUp() override {
        // This is a mere probe, so the handle is freed at once; the program under test loads the
        // locale itself.
        if (locale_t loc = newlocale(LC_ALL_MASK, NAME, nullptr)) {
            freelocale(loc);
            return;
        }
        std::string tmpl = testing::TempDir() + "tolvane-locale-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            GTEST_SKIP() << "no temporary folder for the locale";
        // Set before localedef runs, so that TearDown removes the folder even when the build fails
        // and the test is skipped.
        folder = tmpl;
        std::string cmd =
            "localedef -i ne_NP -f UTF-8 '" + (folder / NAME).string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0 ||
            !std::filesystem::exists(folder / NAME / "LC_MESSAGES" / "SYS_LC_MESSAGES"))
            GTEST_SKIP() << "the locale " << NAME
                         << " is not installed and localedef could not build it (it needs the "
                            "locale sources of the locales package)";
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }

    tolvane_run in_locale(tolvane_run r) const {
        // Replaces the LC_ALL=C that the harness gives a run by default. LOCPATH is added for a
        // locale built here, so that glibc finds it under NAME in that folder.
        r.env.emplace_back("LC_ALL", NAME);
        if (!folder.empty())
            r.env.emplace_back("LOCPATH", folder.string());
        return r;
    }
};

// The whole yes word is yes; any shorter beginning of both words is still no.
TEST_F(NepaliLocale, TheWholeYesWordIsYesWhereItBeginsTheNoWord) {
    const std::string yes = "\u0939\u094b";
    const std::string no = yes + "\u0907\u0928";
    struct {
        std::string typed;
        int answer;
    } cases[] = {
        {yes, 1},
        {no, 0},
        {"\u0939", 0},
        {yes + "\u0907", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        run_outcome res = run_tolvane_pty(in_locale(poweroff()), c.typed + "\n");
        auto asked = confirms(res);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0]["answer"], c.answer);
        // One prompt is expected in all four cases: a beginning shared by both words is settled as
        // no and does not bring the question back.
        std::string expected =
            asked[0]["prompt"].get<std::string>() + " (" + yes + "/" + no + ")? ";
        if (c.answer == 0)
            expected += NOT_CONFIRMED;
        EXPECT_EQ(res.err, expected);
        EXPECT_EQ(res.status, c.answer == 1 ? 0 : 1);
        EXPECT_EQ(powered_off(res), c.answer == 1);
    }
}

TEST(FrontConfirm, StandardErrorMustBeATerminalToo) {
    tolvane_run r = poweroff();
    // Standard input stays a terminal while messages go to a file, so res.err now comes from that
    // file and pty_screen holds what reached the terminal.
    r.pty_stderr_to_file = true;
    run_outcome res = run_tolvane_pty(r, "yes\n");
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, NOT_CONFIRMED);
    EXPECT_EQ(res.pty_screen, "");
    ASSERT_EQ(confirms(res).size(), 1u);
    EXPECT_EQ(confirms(res)[0]["answer"], 0);
}

TEST(FrontConfirm, ChangeStateAsksThroughTheSameRoutine) {
    tolvane_run r;
    // Removing the board goes through -c instead of -x, yet must show the same prompt form and the
    // same refusal.
    r.args = {"-d", "3", "-c", "remove", "SB7"};
    r.platform = PLATFORM;
    run_outcome res = run_tolvane_pty(r, "no\n");
    auto asked = confirms(res);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(res.err, asked[0]["prompt"].get<std::string>() + " (yes/no)? " + NOT_CONFIRMED);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.board_lists_outstanding(), 0);
}

}  // namespace

}  // namespace front_confirm_test
