// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of --dry-run: every check runs, the plan goes to standard output, and no
// request that changes anything is sent, no question asked, nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_helpers.h"
#include "fixtures.h"
#include "harness.h"

namespace dry_run_test {

namespace {

using namespace board_e2e;

using e2e_fixtures::POLICY_PLATFORM;

// Nothing of the run changed anything or asked anything.
void expect_nothing_sent(const run_outcome &res) {
    EXPECT_TRUE(res.calls_named("rconfig_change_state").empty());
    EXPECT_TRUE(res.calls_named("rconfig_private_func").empty());
    EXPECT_TRUE(res.callbacks().empty());
    EXPECT_EQ(res.platform_after, POLICY_PLATFORM);
}

// The plan of each kind of request, in the order the run would send them.
TEST(DryRun, PlanOfEachKindOfRequest) {
    struct row {
        const char *name;
        std::vector<std::string> args;
        const char *out;
    };
    const row rows[] = {
        {"connect assigns a free board first",
         {"-c", "connect", "SB2", "SB3"},
         "assign SB2 (domain 3)\nconnect SB2 SB3\n"},
        {"configure with options, timeout and retries",
         {"-o", "mode=fast", "-c", "configure", "-T", "30", "-r", "2", "SB3"},
         "configure SB3 -T 30 -r 2 -o mode=fast\n"},
        {"retries alone", {"-c", "connect", "-r", "0", "SB3"}, "connect SB3 -r 0\n"},
        {"a free board is planned to be assigned, not refused",
         {"-c", "configure", "SB2"},
         "assign SB2 (domain 3)\nconfigure SB2\n"},
        {"disconnect with unassign: each once, -T and -r on the disconnect asked for",
         {"-c", "disconnect", "-T", "5", "-r", "1", "-o", "unassign", "SB1", "SB3"},
         "disconnect SB1 SB3 -T 5 -r 1\nunassign SB1 SB3 (domain 3)\n"},
        {"assign", {"-x", "assign", "SB2", "IO8"}, "assign SB2 IO8 (domain 3)\n"},
        {"verbose assign: a request per board, no progress",
         {"-v", "-x", "assign", "SB2", "IO8"},
         "assign SB2 (domain 3)\nassign IO8 (domain 3)\n"},
        {"unassign of an active board",
         {"-x", "unassign", "SB3", "SB1"},
         "disconnect SB1\nunassign SB3 SB1 (domain 3)\n"},
        {"poweroff", {"-y", "-x", "poweroff", "SB3"}, "poweroff SB3\n"},
        {"another function with options",
         {"-x", "selftest", "-o", "deep", "SB3"},
         "selftest SB3 -o deep\n"},
        {"a blacklisted operand",
         {"-c", "connect", "SB5", "SB3"},
         "Board SB5 is blacklisted and was left out.\nconnect SB3\n"},
        {"only blacklisted operands",
         {"-c", "connect", "SB5"},
         "Board SB5 is blacklisted and was left out.\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> args = {"-d", "eng", "--dry-run"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        run_outcome res = run_on(POLICY_PLATFORM, args);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, "");
        expect_nothing_sent(res);
    }
}

// A check that fails ends the dry run as it ends the real one: the same report on standard
// error, the same exit status, and no plan.
TEST(DryRun, FailedCheckEndsItAsTheRealRun) {
    const std::vector<std::vector<std::string>> commands = {
        {"-d", "audit", "-c", "connect", "SB2"},     // not permitted
        {"-d", "lab", "-c", "connect", "SB2"},       // the domain does not run
        {"-d", "lab", "-x", "poweron", "SB2"},       // the same, for poweron
        {"-d", "eng", "-c", "configure", "SB4"},     // a board of another domain
        {"-d", "eng", "-x", "unassign", "SB4"},      // the same, to unassign
        {"-d", "eng", "-x", "assign", "c0", "SB2"},  // an operand that is no board
        {"-d", "eng", "-c", "connect", "cpu"},       // an ap type
        {"-d", "eng", "-x", "poweroff"},             // no operand
        {"-d", "eng", "-c", "connect", "SB99"},      // an operand the platform does not know
        {"-d", "eng", "-c", "connect", "SB3", "SB99"},
        {"-d", "eng", "-c", "disconnect", "SB2"},  // a free board it would not assign
        {"-d", "eng", "-c", "connect", "SB3\x1b[2J"},
    };
    for (const auto &args : commands) {
        SCOPED_TRACE(args[1] + " " + args[3]);
        run_outcome real = run_on(POLICY_PLATFORM, args);
        std::vector<std::string> dry_args = args;
        dry_args.insert(dry_args.begin() + 2, "--dry-run");
        run_outcome dry = run_on(POLICY_PLATFORM, dry_args);
        EXPECT_NE(dry.status, 0);
        EXPECT_EQ(dry.status, real.status);
        EXPECT_EQ(dry.err, real.err);
        EXPECT_EQ(dry.out, "");
        expect_nothing_sent(dry);
    }
}

// A text of the platform in a line of the plan stays on its line.
TEST(DryRun, ControlCharacterOfAnApIdIsEscaped) {
    const std::string platform = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "SB3\u001b[2J", "board_id": 3, "domain": 3, "r_state": "disconnected"}]})";
    run_outcome res = run_on(platform, {"-d", "3", "--dry-run", "-c", "connect", "SB3\x1b[2J"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "connect SB3\\x1b[2J\n");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.calls_named("rconfig_list_ext").size(), 1u);
    EXPECT_TRUE(res.calls_named("rconfig_change_state").empty());
}

// Only -c and -x take --dry-run, and only once; a value or an operand is no --dry-run.
TEST(DryRun, UsageErrors) {
    const std::string only = "tolvane: --dry-run can only be used with -c or -x\n";
    struct row {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"-d", "eng", "--dry-run"}, only + USAGE_TEXT},
        {{"-d", "eng", "--dry-run", "-l"}, only + USAGE_TEXT},
        {{"--dry-run", "-d", "eng", "-t", "SB3"}, only + USAGE_TEXT},
        {{"-d", "eng", "-h", "--dry-run"}, only + USAGE_TEXT},
        {{"-d", "eng", "--dry-run", "--dry-run", "-c", "connect", "SB3"},
         "tolvane: --dry-run given more than once\n" + std::string(USAGE_TEXT)},
        {{"-d", "--dry-run", "-c", "connect", "SB3"}, USAGE_TEXT},         // a domain of that name
        {{"-d", "eng", "-c", "connect", "SB3", "--dry-run"}, USAGE_TEXT},  // an ap type
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.err.substr(0, 40));
        run_outcome res = run_on(POLICY_PLATFORM, r.args);
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        expect_nothing_sent(res);
    }
}

}  // namespace

}  // namespace dry_run_test
