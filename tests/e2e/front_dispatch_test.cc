// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the dispatcher: operand checks, the domain gate, test and help, the
// status report and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace front_dispatch_test {

namespace {

const std::string USAGE = USAGE_TEXT;
using e2e_fixtures::GATE;

// Domain 3 runs, 5 does not, 6 refuses permission.
const std::string DOMAINS = R"(
  "domains": [ { "id": 3, "tag": "eng", "state": 22 },
               { "id": 5, "tag": "down", "state": 10 },
               { "id": 6, "tag": "locked", "state": 22, "permitted": false } ],
  "attachment_points": [
    { "ap_id": "SB4", "board_id": 4, "domain": 3, "type": "CPU", "class": "sbd",
      "r_state": "connected", "o_state": "configured", "condition": "ok" },
    { "ap_id": "SB5", "board_id": 5, "domain": 5, "type": "CPU", "class": "sbd",
      "r_state": "disconnected", "o_state": "unconfigured", "condition": "ok" },
    { "ap_id": "IO6", "board_id": 6, "domain": 6, "type": "PCI", "class": "sbd",
      "r_state": "connected", "o_state": "configured", "condition": "ok" }
  ])";

// Completes the platform document around DOMAINS, which is a pair of members without the outer
// braces. The argument is the text of a JSON array of faults; the default is an array without any.
std::string platform(const std::string &faults = "[]") {
    return "{ \"version\": 1," + DOMAINS + ", \"faults\": " + faults + " }";
}

// Runs the program with the given faults and checks after every run, failed ones included, that no
// board list is left outstanding.
run_outcome run(const std::vector<std::string> &args, const std::string &faults = "[]") {
    tolvane_run r;
    r.args = args;
    r.platform = platform(faults);
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.board_lists_outstanding(), 0);
    return res;
}

// The outside calls that ask or tell something: board lists given back and status texts
// looked up are left out.
std::vector<std::string> requests(const run_outcome &res) {
    // Order and repetitions are kept, so a test can compare the result with the exact sequence of
    // steps it expects.
    std::vector<std::string> v;
    for (const auto &name : res.call_names()) {
        if (name != "drcmd_cleanup_board_list" && name != "rconfig_strerror")
            v.push_back(name);
    }
    return v;
}

bool has_call(const run_outcome &res, const std::string &name) {
    return !res.calls_named(name).empty();
}

// The texts the library delivered through the message callback, in order.
std::string messages(const run_outcome &res) {
    // The texts are joined without a separator, because they bring their own newlines and one line
    // may arrive in two pieces.
    std::string s;
    for (const auto &cb : res.callbacks()) {
        if (cb["callback"] == "message")
            s += cb["text"].get<std::string>();
    }
    return s;
}

// The domain is still looked up, but nothing follows it: the missing operand is noticed before any
// classification, permission check or state query. The exit status is 12 here, unlike the 56 for
// other usage errors.
TEST(FrontDispatch, ActionsThatNeedOperandsExitWith12) {
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"-d", "3", "-c", "connect"}, {"-d", "3", "-x", "poweron"}, {"-d", "3", "-t"}}) {
        run_outcome res = run(args);
        EXPECT_EQ(res.status, 12) << args[2];
        EXPECT_EQ(res.err, USAGE);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(requests(res), std::vector<std::string>{"DomainID"});
    }
}

TEST(FrontDispatch, ApTypeOperandsAreRefusedBeforeTheGate) {
    // Operands are classified from left to right and the first ap type ends the run. In "SB4 cpu
    // SB5" SB4 takes one lookup and cpu the second, and SB5 is never reached, so 2 are expected.
    // That case names domain 5, which does not run, yet ends with 56 and not with the 38 of the
    // gate: operands are checked first.
    struct {
        std::vector<std::string> args;
        size_t lookups;  // operands classified up to the first ap type
    } cases[] = {
        {{"-d", "3", "-t", "cpu"}, 1},
        {{"-d", "5", "-c", "connect", "SB4", "cpu", "SB5"}, 2},
        {{"-d", "3", "-x", "poweron", "c0", "pci"}, 2},
        {{"-d", "3", "-x", "assign", "/dev", "SB4"}, 1},
    };
    for (const auto &c : cases) {
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.err, USAGE);
        EXPECT_EQ(res.calls_named("drcmd_find_board_ids").size(), c.lookups);
        // The exact total leaves no room for a state query, a permission check or a request.
        EXPECT_EQ(requests(res).size(), 1 + c.lookups);  // DomainID and the lookups
    }
}

// An operand that is no valid name does not stop the program. It is passed on in its place in the
// list and left to the library to judge; only ap types are refused beforehand.
TEST(FrontDispatch, InvalidOperandsGoToTheRequest) {
    run_outcome res = run({"-d", "3", "-t", "", "SB4"});
    auto test = res.calls_named("rconfig_test");
    ASSERT_EQ(test.size(), 1u);
    EXPECT_EQ(test[0]["ap_ids"], nlohmann::json({"", "SB4"}));
    // The empty text is classified without a lookup.
    EXPECT_EQ(res.calls_named("drcmd_find_board_ids").size(), 1u);
}

TEST(FrontDispatch, DomainGate) {
    // The domain may be given by number or by tag, "down" being the tag of domain 5. Help prints
    // the usage text before it reaches the gate, so its refusal follows that text.
    struct {
        const char *name;
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {"change state", {"-d", "5", "-y", "-c", "connect", "SB5"}, GATE},
        {"poweron", {"-d", "down", "-x", "poweron", "SB5"}, GATE},
        {"poweroff", {"-d", "5", "-x", "poweroff", "SB5"}, GATE},
        {"help", {"-d", "5", "-h"}, USAGE + GATE},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, 38);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.out, "");
        // Only lookups before the gate: no policy check and no request.
        for (const auto &name : requests(res)) {
            // The operand lookup is allowed because operands are classified before the gate.
            // Anything else, such as a question to the operator or a change of state, would mean
            // that a stopped domain was acted on.
            EXPECT_TRUE(name == "DomainID" || name == "drcmd_find_board_ids" ||
                        name == "get_domain_state")
                << name;
        }
        // The state is asked for once, and for the domain that -d named.
        ASSERT_EQ(res.calls_named("get_domain_state").size(), 1u);
        EXPECT_EQ(res.calls_named("get_domain_state")[0]["domain"], 5);
    }
}

// The gate applies to the exact names poweron and poweroff. "Poweron" and "poweron2" show that
// neither another case nor a longer name with the same beginning is enough. How these runs end is
// left open; only the gate must stay out of them.
TEST(FrontDispatch, OtherFunctionsSkipTheGate) {
    for (const char *function : {"assign", "unassign", "Poweron", "poweron2", "selftest"}) {
        run_outcome res = run({"-d", "5", "-n", "-x", function, "SB5"});
        EXPECT_FALSE(has_call(res, "get_domain_state")) << function;
        EXPECT_EQ(res.err.find("Vendrix"), std::string::npos) << function;
    }
}

TEST(FrontDispatch, TestActionChecksPermissionFirst) {
    // Refused: one report for status 4, exit 4, and the domain state is never asked.
    run_outcome refused = run({"-d", "6", "-t", "IO6"});
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.err,
              "tolvane: insufficient privileges: the operator holds no permission for domain 6 "
              "(locked)\n");
    // The comparison covers the order too: the operand is classified, then permission is checked,
    // and there the run ends.
    EXPECT_EQ(requests(refused), (std::vector<std::string>{"DomainID", "drcmd_find_board_ids",
                                                           "drcmd_check_domain_permission"}));

    // The check itself fails: its status and detail, mapped.
    run_outcome failed = run(
        {"-d", "3", "-t", "SB4"},
        R"([{ "call": "drcmd_check_domain_permission", "status": "DRCMD_UNABLE_TO_GET_PERMISSIONS",
                  "detail": "permission data unavailable" }])");
    // The failure of the check has its own exit status, 33, but shares the general "unknown error"
    // text, so the detail after the colon is what tells the operator more.
    EXPECT_EQ(failed.status, 33);
    EXPECT_EQ(failed.err,
              "tolvane: configuration administration unknown error: permission data "
              "unavailable\n");
    // A permission that could not be determined stops the run just as a refused one does.
    EXPECT_FALSE(has_call(failed, "get_domain_state"));
    EXPECT_FALSE(has_call(failed, "rconfig_test"));

    // Permitted, but the domain does not run: the gate comes after the permission check.
    run_outcome down = run({"-d", "5", "-t", "SB5"});
    EXPECT_EQ(down.status, 38);
    EXPECT_EQ(down.err, GATE);
    // The state query comes last and rconfig_test is absent, so the gate stands between the
    // permission check and the request.
    EXPECT_EQ(requests(down),
              (std::vector<std::string>{"DomainID", "drcmd_find_board_ids",
                                        "drcmd_check_domain_permission", "get_domain_state"}));
}

TEST(FrontDispatch, TestActionRequest) {
    run_outcome res = run({"-d", "eng", "-v", "-o", "quick", "-t", "SB4"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "");
    // Without this, the comparison below would also hold if the library had delivered nothing and
    // nothing had been printed.
    EXPECT_FALSE(messages(res).empty());
    EXPECT_EQ(res.err, messages(res));  // the library's messages exactly as delivered
    // The full path of a successful test: resolve the domain, classify the operand, check
    // permission, check the state, and only then send the request.
    EXPECT_EQ(requests(res), (std::vector<std::string>{"DomainID", "drcmd_find_board_ids",
                                                       "drcmd_check_domain_permission",
                                                       "get_domain_state", "rconfig_test"}));
    // What the command line turned into: the tag eng became domain 3, -o was handed on as typed
    // and -v became flag 2.
    auto test = res.calls_named("rconfig_test")[0];
    EXPECT_EQ(test["domain"], 3);
    EXPECT_EQ(test["call_flag"], 1);
    EXPECT_EQ(test["ap_ids"], nlohmann::json({"SB4"}));
    EXPECT_EQ(test["options"], "quick");
    EXPECT_EQ(test["flags"], 2);
}

TEST(FrontDispatch, HelpWritesTheUsageTextFirst) {
    run_outcome res = run({"-d", "3", "-h"});
    EXPECT_EQ(res.status, 0);
    EXPECT_FALSE(messages(res).empty());
    EXPECT_EQ(res.err, USAGE + messages(res));
    // Help goes through the gate but asks for no permission, and without operands there is nothing
    // to look up.
    EXPECT_EQ(requests(res),
              (std::vector<std::string>{"DomainID", "get_domain_state", "rconfig_help"}));
    auto help = res.calls_named("rconfig_help")[0];
    EXPECT_EQ(help["call_flag"], 1);
    // Missing operands arrive as an empty array, whereas a missing -o arrives as null.
    EXPECT_EQ(help["ap_ids"], nlohmann::json::array());
    EXPECT_EQ(help["options"], nullptr);

    // Operands of any kind, no classification; a failure is reported in the short form.
    run_outcome failed = run({"-d", "3", "-o", "x", "-h", "cpu", "SB4"},
                             R"([{ "call": "rconfig_help", "status": 9, "detail": "lost",
                                  "messages": ["partial help\n"] }])");
    // The short form leaves out the detail: "lost" is in the fault but not in the expected text.
    // The library's partial message still appears, between the usage text and the report.
    EXPECT_EQ(failed.status, 9);
    EXPECT_EQ(failed.err, USAGE + "partial help\ntolvane: hardware failure\n");
    EXPECT_FALSE(has_call(failed, "drcmd_find_board_ids"));
    EXPECT_EQ(failed.calls_named("rconfig_help")[0]["options"], "x");
}

// The report is the command name, the text for the status and, if there is one, the detail after a
// colon; an empty detail counts as none and leaves no colon behind. Status 77 has no text of its
// own, so it gets the general one and exits with 70 but keeps its detail. Messages delivered
// before the failure are printed first, even when split inside a line.
TEST(FrontDispatch, StatusReport) {
    struct {
        const char *name;
        std::string fault;
        std::string err;
        int status;
    } cases[] = {
        {"text and detail", R"("status": 3, "detail": "board is being tested")",
         "tolvane: attachment point busy: board is being tested\n", 3},
        {"empty detail", R"("status": 3, "detail": "")", "tolvane: attachment point busy\n", 3},
        {"no detail", R"("status": 3)", "tolvane: attachment point busy\n", 3},
        {"no text for the status", R"("status": 77, "detail": "odd")",
         "tolvane: configuration administration unknown error: odd\n", 70},
        {"messages come first, unchanged", R"("status": 12, "messages": ["testing SB4", " 50%\n"])",
         "testing SB4 50%\ntolvane: configuration operation failed\n", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each fault is the inside of a JSON object, so "status": 3 becomes [{ "call":
        // "rconfig_test", "status": 3 }].
        run_outcome res =
            run({"-d", "3", "-t", "SB4"}, R"([{ "call": "rconfig_test", )" + c.fault + " }]");
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.out, "");
    }
}

TEST(FrontDispatch, ExitStatusMapping) {
    // The status is pasted into JSON, so numbers stand bare and names bring their own quotes. Of
    // the numbers tried, 1, 2, 5 and 13 become the exit status unchanged, while 14, 200 and the
    // negative ones end in 70. The named library statuses have exit codes of their own, 11 for an
    // invalid parameter and 31 to 37 for the rest.
    struct {
        std::string status;  // as written in the fault
        int exit_status;
    } cases[] = {
        {"1", 1},
        {"2", 2},
        {"5", 5},
        {"13", 13},
        {"14", 70},
        {"200", 70},
        {"-1", 70},
        {"-1001", 70},
        {"\"DRCMD_PARAM_INVALID\"", 11},
        {"\"DRCMD_PERMISSION_INVALID\"", 31},
        {"\"DRCMD_BOARD_ASSIGNED_TO_ANOTHER_DMN\"", 32},
        {"\"DRCMD_UNABLE_TO_GET_PERMISSIONS\"", 33},
        {"\"DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO\"", 34},
        {"\"DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST\"", 35},
        {"\"DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST\"", 36},
        {"\"DRCMD_GET_BLACKLIST_FAILED\"", 37},
    };
    for (const auto &c : cases) {
        run_outcome res = run({"-d", "3", "-t", "SB4"},
                              R"([{ "call": "rconfig_test", "status": )" + c.status + " }]");
        EXPECT_EQ(res.status, c.exit_status) << c.status;
        // Searching backwards from position 0 can only match at the very start, so this tests how
        // the text begins.
        EXPECT_EQ(res.err.rfind("tolvane: ", 0), 0u) << c.status;  // reported once
        // The first newline is the last character, so there is exactly one line. For an empty text
        // both sides would be npos, and only the check above would notice it.
        EXPECT_EQ(res.err.find('\n'), res.err.size() - 1) << c.status;
    }
}

}  // namespace

namespace {

TEST(FrontDispatch, FailedListRequestExitsWithTheMappedStatus) {
    // SB9 is not on the platform. The failed listing is reported like any failed request, with the
    // name as its detail, and nothing of a listing reaches standard output.
    run_outcome missing = run({"-d", "3", "-l", "SB9"});
    EXPECT_EQ(missing.status, 5);
    EXPECT_EQ(missing.err, "tolvane: no such attachment point: SB9\n");
    EXPECT_EQ(missing.out, "");

    run_outcome mapped = run({"-d", "3", "-l"}, R"([{ "call": "rconfig_list_ext",
                                                    "status": "DRCMD_GET_BLACKLIST_FAILED" }])");
    // The same mapping as for a test request, 37 for this status. The fault gives no detail, so
    // the general text ends without a colon.
    EXPECT_EQ(mapped.status, 37);
    EXPECT_EQ(mapped.err, "tolvane: configuration administration unknown error\n");
}

}  // namespace

}  // namespace front_dispatch_test
