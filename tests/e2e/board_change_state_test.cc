// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the change-state action (-c) under board policy, with its
// disconnect-and-unassign form, the operator's answers to the library's questions, and what
// a powered-off board refuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board_helpers.h"
#include "harness.h"

namespace board_change_state_test {

namespace {

using namespace board_e2e;

// Domain 3 runs. SB1 is connected and configured in it, SB3 disconnected in it, SB2
// belongs to no domain, SB5 is blacklisted.
const char *const PLATFORM = R"({
  "version": 1,
  "domains": [{"id": 3, "tag": "eng"}],
  "attachment_points": [
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "connected",
     "o_state": "configured", "condition": "ok"},
    {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB3", "board_id": 3, "domain": 3, "r_state": "disconnected"},
    {"ap_id": "SB5", "board_id": 5, "domain": 3, "blacklisted": true,
     "r_state": "disconnected"}
  ]
})";

// Fills in this suite's PLATFORM for the helper of the same name. The board_e2e:: qualifier is
// required: an unqualified call would find this two-parameter function, which hides the helper,
// and would not compile. The faults argument is the text of a JSON array, with "[]" for none.
std::string platform_with(const char *faults, bool permitted = true) {
    return board_e2e::platform_with(PLATFORM, faults, permitted);
}

// Each call starts from the platform text it is given, so nothing carries over between runs unless
// the caller passes on platform_after, as the session test does. Leaving out stdin_text means no
// input is supplied, which is distinct from supplying an empty string.
run_outcome run(std::vector<std::string> args, const std::string &platform = PLATFORM,
                std::optional<std::string> stdin_text = std::nullopt) {
    return run_on(platform, std::move(args), std::move(stdin_text));
}

// The report of a question not answered yes, naming the ap_ids.
std::string not_confirmed(const std::string &ap_ids) {
    // Compared with the whole of stderr, so wording, punctuation and the final newline all count.
    // The ids go in as one ready-made string.
    return "tolvane: operation not confirmed by the operator: " + ap_ids +
           ": answer yes at a terminal, or give -y\n";
}

// Calls expected when no board lookup takes place. The comparison is on the whole list, so order
// and length matter as well as names.
const names CHANGE = {"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
                      "rconfig_change_state"};
// Calls expected when connect or configure meets at least one operand outside the domain. The id
// lookup and the assignment check come between the blacklist filter and the assign request, and
// the state change is last.
const names ASSIGN_THEN_CHANGE = {
    "drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
    "drcmd_find_board_ids",          "drcmd_check_domain_assign",
    "rconfig_private_func",          "rconfig_change_state"};

// SB2 is free and SB3 is already in domain 3, so one request covers both cases: both boards are
// looked up and checked, only SB2 is assigned, and both then change state.
TEST(ChangeState, ConnectAndConfigureAssignFreeBoardsFirst) {
    for (const char *cmd : {"connect", "configure"}) {
        SCOPED_TRACE(cmd);
        // Every option gets a value that differs from what a plain command sends (timeout 0,
        // retries 0, null options), so a dropped option would show in the checks below.
        run_outcome res = run(
            {"-d", "3", "-f", "-o", "mode=fast", "-c", cmd, "-T", "30", "-r", "2", "SB2", "SB3"});
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, "");
        // The assign and id lists go back before the state change, the permitted list after.
        ASSERT_EQ(
            calls_and_returns(res),
            (names{"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
                   "drcmd_find_board_ids", "drcmd_check_domain_assign", "rconfig_private_func",
                   "cleanup SB2", "cleanup 2 3", "rconfig_change_state", "cleanup SB2 SB3"}));
        // These entries leave out the "cleanup" ones, so indexes differ from the list above: the
        // state change is eighth there but calls[5] here. The ASSERT above guarantees the six
        // entries that are indexed below.
        std::vector<json> calls = action_calls(res);
        EXPECT_EQ(calls[2]["names"], (names{"SB2", "SB3"}));
        // The ids travel as strings, although the platform stores board_id as the numbers 2 and 3.
        EXPECT_EQ(calls[3]["ids"], (names{"2", "3"}));
        const json &assign = calls[4];
        EXPECT_EQ(assign["function"], "assign");
        EXPECT_EQ(assign["call_flag"], 0);
        EXPECT_EQ(assign["ap_ids"], (names{"SB2"}));
        // The -o text is meant for the state change alone; the assign that precedes it gets null
        // options, while both requests carry flags 1.
        EXPECT_TRUE(assign["options"].is_null());
        EXPECT_EQ(assign["flags"], 1);
        const json &change = calls[5];
        // The std::string wrapper makes this a comparison of text; two const char pointers would
        // be compared by address. Connect is sent as 3 and configure as 5.
        EXPECT_EQ(change["state_cmd"], std::string(cmd) == "connect" ? 3 : 5);
        EXPECT_EQ(change["call_flag"], 1);
        EXPECT_EQ(change["ap_ids"], (names{"SB2", "SB3"}));
        EXPECT_EQ(change["options"], "mode=fast");
        EXPECT_EQ(change["flags"], 1);
        EXPECT_EQ(change["timeout"], 30);
        EXPECT_EQ(change["retries"], 2);
        EXPECT_EQ(ap_after(res, "SB2")["domain"], 3);
        // Holds for configure too: configuring a disconnected board also connects it.
        EXPECT_EQ(ap_after(res, "SB2")["r_state"], "connected");
    }
}

// The assignment check is still made for SB3, but it finds nothing to assign, so no assign request
// follows and the state change moves up from index 5 to index 4.
TEST(ChangeState, NoAssignWhenEveryBoardIsInTheDomain) {
    run_outcome res = run({"-d", "3", "-c", "configure", "SB3"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(action_call_names(res),
              (names{"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
                     "drcmd_find_board_ids", "drcmd_check_domain_assign", "rconfig_change_state"}));
    // Held by value, because a reference into the list returned by this call could outlive the
    // list.
    const json change = action_calls(res)[4];
    // Without -T, -r and -o the request carries zeros and null options, the counterpart of the
    // values checked in the test before.
    EXPECT_EQ(change["timeout"], 0);
    EXPECT_EQ(change["retries"], 0);
    EXPECT_TRUE(change["options"].is_null());
    EXPECT_EQ(ap_after(res, "SB3")["o_state"], "configured");
}

// Only connect and configure assign; the others go straight to the state change.
TEST(ChangeState, OtherStateCommandsNeverLookUpBoards) {
    // One state command with the number it is sent as and the result for SB3, which starts out
    // disconnected. Together with connect (3) and configure (5), the rows cover the numbers 1 to
    // 6.
    struct row {
        const char *cmd;
        int state_cmd;
        int status;
        const char *err;
    };
    const row rows[] = {
        {"insert", 1, 7,
         "tolvane: attachment point in the wrong state for the operation: SB3 is disconnected; "
         "insert needs it empty (remove it first)\n"},
        {"remove", 2, 0, ""},
        {"disconnect", 4, 0, ""},
        {"unconfigure", 6, 0, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.cmd);
        // Each row starts again from PLATFORM, so the remove does not affect the disconnect after
        // it. -y is given because some of these commands put a question to the operator, and
        // without it the answer would be no.
        run_outcome res = run({"-d", "3", "-y", "-c", r.cmd, "SB3"});
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        // Holds for the failing insert as well: the request reaches rconfig_change_state, and the
        // refusal with status 7 comes from there, not from an earlier check.
        EXPECT_EQ(action_call_names(res), CHANGE);
        const json change = action_calls(res)[2];
        EXPECT_EQ(change["state_cmd"], r.state_cmd);
        EXPECT_EQ(change["ap_ids"], (names{"SB3"}));
    }
}

// The blacklisted board is named first, so the test also shows that filtering keeps the boards
// after it. The note goes to stdout and leaves the status at 0.
TEST(ChangeState, BlacklistedBoardsAreDroppedWithTheNote) {
    run_outcome res = run({"-d", "3", "-c", "connect", "SB5", "SB3"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Board SB5 is blacklisted and was left out.\n");
    EXPECT_EQ(res.err, "");
    std::vector<json> calls = action_calls(res);
    ASSERT_EQ(action_call_names(res),
              (names{"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
                     "drcmd_find_board_ids", "drcmd_check_domain_assign", "rconfig_change_state"}));
    // The filter sees both operands; every later call sees only what it kept, which is SB3.
    EXPECT_EQ(calls[1]["names"], (names{"SB5", "SB3"}));
    EXPECT_EQ(calls[2]["names"], (names{"SB3"}));
    EXPECT_EQ(calls[4]["ap_ids"], (names{"SB3"}));
    EXPECT_EQ(ap_after(res, "SB5")["r_state"], "disconnected");
}

// With SB5 as the only operand, the filtered list is empty. The run ends there with status 0,
// before the id lookup, so no request is made with an empty list of boards.
TEST(ChangeState, NothingLeftAfterBlacklistFilteringRequestsNothing) {
    run_outcome res = run({"-d", "3", "-c", "connect", "SB5"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Board SB5 is blacklisted and was left out.\n");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(action_call_names(res),
              (names{"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards"}));
}

TEST(ChangeState, FailuresStopAtTheFailingStep) {
    // One failing step per row. The calls field ends with the step that fails, which proves that
    // nothing after it ran.
    struct row {
        const char *name;
        const char *cmd;
        const char *faults;
        // False makes the permission check itself deny the operator (status 4), as opposed to the
        // first row, where a fault makes the check unable to answer (status 33).
        bool permitted;
        int status;
        const char *err;
        names calls;
    };
    const row rows[] = {
        {"permission check",
         "connect",
         R"([{"call": "drcmd_check_domain_permission",
              "status": "DRCMD_UNABLE_TO_GET_PERMISSIONS", "detail": "no role file"}])",
         true,
         33,
         "tolvane: configuration administration unknown error: no role file\n",
         {"drcmd_check_domain_permission"}},
        {"not permitted",
         "connect",
         "[]",
         false,
         4,
         "tolvane: insufficient privileges: the operator holds no permission for domain 3 "
         "(eng)\n",
         {"drcmd_check_domain_permission"}},
        {"blacklist filtering",
         "connect",
         R"([{"call": "drcmd_find_non_blacklisted_boards",
              "status": "DRCMD_GET_BLACKLIST_FAILED"}])",
         true,
         70,
         "tolvane: invalid request\n",
         {"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards"}},
        {"assignment check",
         "connect",
         R"([{"call": "drcmd_check_domain_assign",
              "status": "DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO", "detail": "no board table"}])",
         true,
         34,
         "tolvane: configuration administration unknown error: no board table\n",
         {"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
          "drcmd_find_board_ids", "drcmd_check_domain_assign"}},
        {"state change", "disconnect",
         R"([{"call": "rconfig_change_state", "status": 3, "detail": "board is being tested"}])",
         true, 3, "tolvane: attachment point busy: board is being tested\n", CHANGE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string platform = platform_with(r.faults, r.permitted);
        // SB2 is free, so in the connect rows an assign would follow if the failing step were
        // passed over. The -y matters for the disconnect row, which must reach its fault without
        // being declined first.
        run_outcome res = run({"-d", "3", "-y", "-c", r.cmd, "SB2", "SB1"}, platform);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(action_call_names(res), r.calls);
        // Both sides are parsed, so only the content has to match, not spacing or key order.
        EXPECT_EQ(json::parse(res.platform_after), json::parse(platform)) << "nothing changed";
    }
}

// A failed board-id lookup or "assign" request does not stop the state change, whose
// status counts, but it is reported first, with its detail: it tells why the state change
// fails, which then says whose the board is. Fewer ids than names is no failure (c0 is no
// board).
TEST(ChangeState, AssignFailuresAreReportedAndDoNotStopTheStateChange) {
    // The operands vary by row because the last one needs c0. The err field is a std::string, not
    // a pointer, since some rows build it by joining text at run time.
    struct row {
        const char *name;
        const char *faults;
        names operands;
        int status;
        std::string err;
        names calls;
    };
    // The second half of stderr in the rows where SB2 was not assigned. It comes from the state
    // change and belongs to status 5, so a row whose assign failed with 9 still exits with 5.
    const std::string sb2_outside =
        "tolvane: no such attachment point: SB2 belongs to no domain; assign it with -x assign "
        "SB2\n";
    // In the first row stderr has three parts in order: the library's own message "fan failure",
    // the report of the assign with its detail, then the refusal of the connect. When the id
    // lookup fails, the assignment check and the assign are both skipped, so that row lists four
    // calls instead of six.
    const row rows[] = {
        // SB2 stays outside the domain, so the connect that follows fails on it.
        {"assign request",
         R"([{"call": "rconfig_private_func", "status": 9, "detail": "fan failure on SB2",
              "messages": ["fan failure\n"]}])",
         {"SB2", "SB3"},
         5,
         "fan failure\ntolvane: hardware failure: fan failure on SB2\n" + sb2_outside,
         ASSIGN_THEN_CHANGE},
        {"assign request, no detail",
         R"([{"call": "rconfig_private_func", "status": 9}])",
         {"SB2", "SB3"},
         5,
         "tolvane: hardware failure\n" + sb2_outside,
         ASSIGN_THEN_CHANGE},
        {"board-id lookup",
         R"([{"call": "drcmd_find_board_ids", "status": "DRCMD_PARAM_INVALID"}])",
         {"SB2", "SB3"},
         5,
         "tolvane: configuration administration unknown error\n" + sb2_outside,
         {"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
          "drcmd_find_board_ids", "rconfig_change_state"}},
        {"fewer ids than names", "[]", {"SB2", "c0"}, 0, "", ASSIGN_THEN_CHANGE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        json p = json::parse(platform_with(r.faults));
        // Each inner pair starts with a string, so the JSON library builds an object from the
        // list. The entry has no board_id, so looking up SB2 and c0 gives one id for two names. It
        // is added for every row, though only the last one names it.
        p["attachment_points"].push_back(
            {{"ap_id", "c0"}, {"domain", 3}, {"r_state", "disconnected"}});
        names args = {"-d", "3", "-c", "connect"};
        args.insert(args.end(), r.operands.begin(), r.operands.end());
        run_outcome res = run(args, p.dump());
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(action_call_names(res), r.calls);
        // The state change is the last call in every row, while its index varies with the row. It
        // gets all the operands, including those whose assign failed.
        EXPECT_EQ(action_calls(res).back()["ap_ids"], r.operands);
        // Ties the two results together: SB2 is still without a domain exactly in the rows that
        // fail, and belongs to one in the row that succeeds.
        EXPECT_EQ(ap_after(res, "SB2")["domain"].is_null(), r.status != 0);
    }
}

// Disconnect with options beginning "unassign": no options on the disconnect, its
// "unassign" messages hidden, then the unassign of the operands with messages shown.
TEST(DisconnectAndUnassign, WhichOptionsTakeTheForm) {
    // Status 0 makes these entries supply messages without causing a failure. Two of the three
    // messages contain "unassign", one from each request, so the test can tell hiding by request
    // from hiding by text alone.
    const char *faults = R"([
      {"call": "rconfig_change_state", "status": 0,
       "messages": ["unassign follows\n", "boards released\n"]},
      {"call": "rconfig_private_func", "status": 0, "messages": ["unassign SB1 SB3\n"]}])";
    struct row {
        const char *cmd;
        const char *options;
        // True when the command is expected to split into a disconnect followed by an unassign.
        bool form;
    };
    // The match is on the start of the text, so "unassignXYZ" counts. It is case-sensitive and
    // does not skip leading blanks, so "Unassign" and " unassign" are ordinary options. Connect
    // does not take the form even with the exact word.
    const row rows[] = {
        {"disconnect", "unassign", true},  {"disconnect", "unassignXYZ", true},
        {"disconnect", "Unassign", false}, {"disconnect", " unassign", false},
        {"connect", "unassign", false},
    };
    for (const row &r : rows) {
        // The quotes make the leading blank of " unassign" visible in a failure trace.
        SCOPED_TRACE(std::string(r.cmd) + " -o '" + r.options + "'");
        run_outcome res = run({"-d", "3", "-y", "-c", r.cmd, "-o", r.options, "SB1", "SB3"},
                              platform_with(faults));
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, "");
        std::vector<json> changes = res.calls_named("rconfig_change_state");
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0]["ap_ids"], (names{"SB1", "SB3"}));
        EXPECT_EQ(changes[0]["call_flag"], 1);
        std::vector<json> funcs = res.calls_named("rconfig_private_func");
        if (r.form) {
            // The option text is used up in choosing the form, so the library does not see it.
            EXPECT_TRUE(changes[0]["options"].is_null());
            // "unassign follows" from the disconnect is missing, while "unassign SB1 SB3" from the
            // second request is shown.
            EXPECT_EQ(res.err, "boards released\nunassign SB1 SB3\n");
            // The unassign half runs its own checks: permission is asked a second time, then come
            // the id lookup, the unassign check and the activity check. The blacklist is not
            // consulted again.
            EXPECT_EQ(action_call_names(res),
                      (names{"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
                             "rconfig_change_state", "drcmd_check_domain_permission",
                             "drcmd_find_board_ids", "drcmd_check_domain_unassign",
                             "drcmd_check_domain_activity", "rconfig_private_func"}));
            ASSERT_EQ(funcs.size(), 1u);
            EXPECT_EQ(funcs[0]["function"], "unassign");
            EXPECT_EQ(funcs[0]["call_flag"], 0);
            EXPECT_EQ(funcs[0]["ap_ids"], (names{"SB1", "SB3"}));
            EXPECT_TRUE(funcs[0]["options"].is_null());
            EXPECT_TRUE(ap_after(res, "SB1")["domain"].is_null());
            EXPECT_TRUE(ap_after(res, "SB3")["domain"].is_null());
        } else {
            // Outside the form the text is passed on unchanged, leading blank included, and no
            // message is hidden.
            EXPECT_EQ(changes[0]["options"], r.options);
            EXPECT_EQ(res.err, "unassign follows\nboards released\n");
            // This covers the connect row too: SB1 and SB3 are already in the domain, so connect
            // has nothing to assign.
            EXPECT_TRUE(funcs.empty());
            EXPECT_EQ(ap_after(res, "SB1")["domain"], 3);
        }
    }
}

// The unassign works on the operands as given: a blacklisted board is left out of the
// disconnect only.
TEST(DisconnectAndUnassign, UnassignTakesTheCommandLineOperands) {
    run_outcome res = run({"-d", "3", "-y", "-c", "disconnect", "-o", "unassign", "SB5", "SB3"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Board SB5 is blacklisted and was left out.\n");
    EXPECT_EQ(res.err, "");
    ASSERT_EQ(res.calls_named("rconfig_change_state").size(), 1u);
    EXPECT_EQ(res.calls_named("rconfig_change_state")[0]["ap_ids"], (names{"SB3"}));
    // The disconnect half makes no id lookup, so the last one belongs to the unassign and shows
    // the names it works on.
    std::vector<json> lookups = res.calls_named("drcmd_find_board_ids");
    EXPECT_EQ(lookups.back()["names"], (names{"SB5", "SB3"}));
    ASSERT_EQ(res.calls_named("rconfig_private_func").size(), 1u);
    EXPECT_EQ(res.calls_named("rconfig_private_func")[0]["ap_ids"], (names{"SB5", "SB3"}));
}

// The fault is tied to SB3, the second operand, so the test also shows that SB1 is left as it was
// when a later board in the same request fails.
TEST(DisconnectAndUnassign, FailedDisconnectUnassignsNothing) {
    std::string platform = platform_with(R"([{"call": "rconfig_change_state", "ap_id": "SB3",
        "status": 3, "detail": "board is being tested", "messages": ["unassign SB3\n"]}])");
    run_outcome res =
        run({"-d", "3", "-y", "-c", "disconnect", "-o", "unassign", "SB1", "SB3"}, platform);
    EXPECT_EQ(res.status, 3);
    EXPECT_EQ(res.out, "");
    // The scripted message "unassign SB3" does not appear: hiding applies to a failing disconnect
    // as well, and only the error report is printed.
    EXPECT_EQ(res.err, "tolvane: attachment point busy: board is being tested\n");
    // Ending here, without the second permission check, shows that the unassign half was not
    // begun.
    EXPECT_EQ(action_call_names(res), CHANGE);
    EXPECT_EQ(json::parse(res.platform_after), json::parse(platform));
}

// Unassign in the combined form still checks each step; its failure is the status.
TEST(DisconnectAndUnassign, FailedUnassignIsReported) {
    std::string platform = platform_with(
        R"([{"call": "rconfig_private_func", "status": 9, "detail": "fan failure"}])");
    run_outcome res = run({"-d", "3", "-y", "-c", "disconnect", "-o", "unassign", "SB1"}, platform);
    EXPECT_EQ(res.status, 9);
    EXPECT_EQ(res.err, "tolvane: hardware failure: fan failure\n");
    EXPECT_EQ(ap_after(res, "SB1")["r_state"], "disconnected");
    EXPECT_EQ(ap_after(res, "SB1")["domain"], 3);
}

// Without a terminal the library's questions are answered by -y, -n, or no.
TEST(Confirmation, AnswersWithoutATerminal) {
    // The answer field is what the library's question gets back, 1 for yes and 0 for no. A
    // declined question ends the run with status 1.
    struct row {
        const char *name;
        std::vector<std::string> args;
        std::optional<std::string> stdin_text;
        int answer;
        int status;
    };
    // Both commands end with their single ap_id, because the loop takes args.back() as the name
    // expected in the report.
    const std::vector<std::string> disconnect = {"-c", "disconnect", "SB1"};
    const std::vector<std::string> unassign = {"-x", "unassign", "SB3"};
    // Puts the options ahead of the action. The head is taken by value, so appending changes only
    // the local copy.
    auto with = [](std::vector<std::string> head, const std::vector<std::string> &tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Input is supplied in the rows where it must be ignored: "y" does not override -n, and "yes"
    // from something that is not a terminal still counts as no.
    const row rows[] = {
        {"-c -y", with({"-d", "3", "-y"}, disconnect), std::nullopt, 1, 0},
        {"-c -n", with({"-d", "3", "-n"}, disconnect), "y\n", 0, 1},
        {"-c from a file", with({"-d", "3"}, disconnect), "yes\n", 0, 1},
        {"-x -y", with({"-d", "3", "-y"}, unassign), std::nullopt, 1, 0},
        {"-x -n", with({"-d", "3", "-n"}, unassign), std::nullopt, 0, 1},
        {"-x from a file", with({"-d", "3"}, unassign), "yes\n", 0, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        run_outcome res = run(r.args, PLATFORM, r.stdin_text);
        EXPECT_EQ(res.status, r.status);
        // Comparing the whole list also checks that the question was put exactly once.
        EXPECT_EQ(confirm_answers(res), (std::vector<int>{r.answer}));
        EXPECT_EQ(res.err, r.status == 0 ? "" : not_confirmed(r.args.back()));
    }
}

// Runs a disconnect of SB1 with neither -y nor -n, so the answer has to come from the input typed
// at a pseudo-terminal. It goes through run_tolvane_pty instead of run, and checks here that no
// board list is left outstanding.
run_outcome run_on_terminal(const std::string &input) {
    tolvane_run r;
    r.args = {"-d", "3", "-c", "disconnect", "SB1"};
    r.platform = PLATFORM;
    run_outcome res = run_tolvane_pty(r, input);
    EXPECT_EQ(res.board_lists_outstanding(), 0);
    return res;
}

TEST(Confirmation, OperatorAnswersYesAtTheTerminal) {
    run_outcome res = run_on_terminal("yes\n");
    // An ASSERT, because callbacks()[0] below needs at least one recorded question.
    ASSERT_EQ(confirm_answers(res), (std::vector<int>{1}));
    // The expected text is taken from the recorded question, so the test fixes only what the tool
    // adds to it, " (yes/no)? ", and not the library's wording.
    std::string question = res.callbacks()[0]["prompt"];
    EXPECT_EQ(res.err, question + " (yes/no)? ");
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(ap_after(res, "SB1")["r_state"], "disconnected");
}

// "maybe" is neither yes nor no, so the prompt is printed again and "n" settles it. The library
// sees one question with one answer, 0, although the operator sees two prompts.
TEST(Confirmation, UnrecognisedAnswerRepeatsTheQuestion) {
    run_outcome res = run_on_terminal("maybe\nn\n");
    ASSERT_EQ(confirm_answers(res), (std::vector<int>{0}));
    // The explicit get is needed because a JSON value cannot be joined to a literal with +.
    std::string prompt = res.callbacks()[0]["prompt"].get<std::string>() + " (yes/no)? ";
    EXPECT_EQ(res.err, prompt + prompt + not_confirmed("SB1"));
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(ap_after(res, "SB1")["r_state"], "connected");
}

// An operator's session on a free board: connect (assigned on the way), configure, then
// disconnect and unassign in one command; each step shows in the platform state.
TEST(Session, FreeBoardThroughItsLifeInTheDomain) {
    std::string platform = PLATFORM;
    // Runs one command on the state left by the one before it and stores the new state for the
    // next. The result keeps its own copy, so earlier steps can still be examined.
    auto step = [&](std::vector<std::string> args) {
        run_outcome res = run(std::move(args), platform);
        platform = res.platform_after;
        return res;
    };

    // The domain is given by its tag, "eng", where the other tests use the id 3.
    run_outcome connect = step({"-d", "eng", "-c", "connect", "SB2"});
    EXPECT_EQ(connect.status, 0);
    EXPECT_EQ(connect.err, "");
    EXPECT_EQ(connect.calls_named("rconfig_private_func").size(), 1u);
    EXPECT_EQ(ap_after(connect, "SB2")["domain"], 3);
    EXPECT_EQ(ap_after(connect, "SB2")["r_state"], "connected");

    run_outcome configure = step({"-d", "eng", "-c", "configure", "SB2"});
    EXPECT_EQ(configure.status, 0);
    EXPECT_EQ(configure.err, "");
    // The connect already brought SB2 into the domain, and that was carried over in the platform
    // text, so this step has nothing to assign.
    EXPECT_TRUE(configure.calls_named("rconfig_private_func").empty());
    EXPECT_EQ(ap_after(configure, "SB2")["o_state"], "configured");

    // One -y answers for both halves of the command.
    run_outcome release = step({"-d", "eng", "-y", "-c", "disconnect", "-o", "unassign", "SB2"});
    EXPECT_EQ(release.status, 0);
    EXPECT_EQ(release.err, "");
    json sb2 = ap_after(release, "SB2");
    EXPECT_TRUE(sb2["domain"].is_null());
    EXPECT_EQ(sb2["r_state"], "disconnected");
    // The board was configured before this step, so the disconnect also unconfigured it.
    EXPECT_EQ(sb2["o_state"], "unconfigured");
}

// SB0 is powered off, with a component; SB1 is powered on; SB2 is powered off and belongs to
// no domain.
const char *const POWERED_OFF = R"({
  "version": 1,
  "domains": [{"id": 3, "tag": "eng"}],
  "attachment_points": [
    {"ap_id": "SB0", "board_id": 0, "domain": 3, "power": "off", "r_state": "disconnected"},
    {"ap_id": "SB0::cpu0", "r_state": "disconnected"},
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "disconnected"},
    {"ap_id": "SB2", "board_id": 2, "domain": null, "power": "off", "r_state": "disconnected"}
  ]
})";

// Connect and configure of a powered-off board or of its component are refused, naming the
// board as stored and how to power it on, and a test of either fails; a request that also
// names a board that is powered on changes nothing either.
TEST(PoweredOffBoard, ConnectConfigureAndTestAreRefused) {
    const std::string refused =
        "tolvane: attachment point in the wrong state for the operation: SB0 is powered off; "
        "power it on with -x poweron SB0\n";
    const std::string failed = "tolvane: hardware failure: SB0 is powered off\n";
    struct row {
        names args;
        int status;
        // A reference to one of the two strings above, which therefore have to outlive the rows.
        const std::string &err;
    };
    // Lower-case and mixed-case operands find the same entries, yet the message says SB0 each
    // time. A component is refused because of its board: "SB0::CPU0" leads to the same text as
    // "SB0". Two rows put SB1, which is powered on, ahead of the powered-off operand.
    const row rows[] = {
        {{"-c", "connect", "SB0"}, 7, refused},
        {{"-c", "configure", "sb0"}, 7, refused},
        {{"-c", "connect", "SB0::cpu0"}, 7, refused},
        {{"-c", "configure", "SB0::CPU0"}, 7, refused},
        {{"-c", "configure", "SB1", "SB0"}, 7, refused},
        {{"-t", "SB0"}, 9, failed},
        {{"-t", "SB1", "sb0::cpu0"}, 9, failed},
    };
    for (const row &r : rows) {
        names args = {"-d", "3"};
        std::string shown;
        for (const std::string &a : r.args) {
            args.push_back(a);
            shown += " " + a;
        }
        SCOPED_TRACE(shown);
        run_outcome res = run(args, POWERED_OFF);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        // Compared as raw text, unlike the parsed comparisons elsewhere, so even the layout of the
        // platform has to come back unchanged.
        EXPECT_EQ(res.platform_after, POWERED_OFF) << "nothing changed";
    }
}

// The tool assigns a free board before it configures it, powered off or not: the assign
// stays when the configure is refused.
TEST(PoweredOffBoard, FreeBoardIsAssignedBeforeTheRefusal) {
    run_outcome res = run({"-d", "3", "-c", "configure", "SB2"}, POWERED_OFF);
    EXPECT_EQ(res.status, 7);
    EXPECT_EQ(res.err,
              "tolvane: attachment point in the wrong state for the operation: SB2 is powered "
              "off; power it on with -x poweron SB2\n");
    EXPECT_EQ(action_call_names(res), ASSIGN_THEN_CHANGE);
    EXPECT_EQ(ap_after(res, "SB2")["domain"], 3);
    EXPECT_EQ(ap_after(res, "SB2")["r_state"], "disconnected");
}

// A file may hold a powered-off board that is connected and configured (as an earlier
// version let one become): it lists as it stands, and the requests that take it down act on
// it as on any board; once powered on, it configures again.
TEST(PoweredOffBoard, OtherRequestsStillActOnIt) {
    std::string platform = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "SB0", "board_id": 0, "domain": 3, "power": "off", "r_state": "connected",
         "o_state": "configured"},
        {"ap_id": "SB0::cpu0", "r_state": "connected", "o_state": "configured"}]})";
    // Read before the steps below change anything, so it shows the stored states of a board that
    // is powered off.
    run_outcome listing = run({"-d", "3", "-a", "-s", "cols=ap_id:r_state:o_state"}, platform);
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.out,
              "Ap_Id                          Receptacle   Occupant\n"
              "SB0                            connected    configured\n"
              "SB0::cpu0                      connected    configured\n");
    struct row {
        names args;
        // Expected receptacle and occupant states after the step, for the board and for its
        // component.
        const char *board_r, *board_o, *cpu_r, *cpu_o;
    };
    // The rows form a sequence, and their order matters. Insert needs the board empty, so it
    // follows remove; configure would be refused before poweron. Removing empties SB0 only, while
    // the component stays disconnected, and poweron by itself changes none of the four states.
    const row rows[] = {
        {{"-y", "-c", "unconfigure"}, "connected", "unconfigured", "connected", "unconfigured"},
        {{"-y", "-c", "disconnect"},
         "disconnected",
         "unconfigured",
         "disconnected",
         "unconfigured"},
        {{"-y", "-c", "remove"}, "empty", "unconfigured", "disconnected", "unconfigured"},
        {{"-c", "insert"}, "disconnected", "unconfigured", "disconnected", "unconfigured"},
        {{"-y", "-x", "poweron"}, "disconnected", "unconfigured", "disconnected", "unconfigured"},
        {{"-c", "configure"}, "connected", "configured", "connected", "configured"},
    };
    for (const row &r : rows) {
        names args = {"-d", "3"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        // The operand goes last, after the options and action of the row.
        args.push_back("SB0");
        SCOPED_TRACE(r.args.back());
        run_outcome res = run(args, platform);
        // Hands the resulting state to the next row; without this, each step would start from the
        // configured board.
        platform = res.platform_after;
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(ap_after(res, "SB0")["r_state"], r.board_r);
        EXPECT_EQ(ap_after(res, "SB0")["o_state"], r.board_o);
        EXPECT_EQ(ap_after(res, "SB0::cpu0")["r_state"], r.cpu_r);
        EXPECT_EQ(ap_after(res, "SB0::cpu0")["o_state"], r.cpu_o);
    }
}

}  // namespace

}  // namespace board_change_state_test
