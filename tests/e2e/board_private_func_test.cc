// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the hardware-function action (-x) under board policy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_helpers.h"
#include "harness.h"

namespace board_private_func_test {

namespace {

using namespace board_e2e;

// Domain 3 runs, domain 5 does not. SB2, SB4 and SB6 belong to no domain, SB1 is
// connected in domain 3, SB5 is blacklisted, PCI0 is no board.
const char *const PLATFORM = R"({
  "version": 1,
  "domains": [{"id": 3, "tag": "eng"}, {"id": 5, "tag": "lab", "state": 10}],
  "attachment_points": [
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "connected",
     "o_state": "configured", "condition": "ok"},
    {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB3", "board_id": 3, "domain": 3, "r_state": "disconnected"},
    {"ap_id": "SB4", "board_id": 4, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB5", "board_id": 5, "domain": 3, "blacklisted": true,
     "r_state": "disconnected"},
    {"ap_id": "SB6", "board_id": 6, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB7", "board_id": 7, "domain": 5, "r_state": "disconnected"},
    {"ap_id": "PCI0", "domain": 3, "r_state": "connected"}
  ]
})";

// Applies the faults and the permission flag to this suite's PLATFORM, whose first domain is
// domain 3. The flag therefore governs runs with -d 3 and leaves domain 5 (lab) as it is.
std::string platform_with(const char *faults, bool permitted = true) {
    // The qualification is needed: this two-argument function hides the helper of the same name
    // that the using-directive brings in, so an unqualified call would not find the three-argument
    // one.
    return board_e2e::platform_with(PLATFORM, faults, permitted);
}

// Going through run_on means that each run here, failing ones included, also checks that every
// board list was given back.
run_outcome run(std::vector<std::string> args, const std::string &platform = PLATFORM) {
    return run_on(platform, std::move(args));
}

// SB2 is free and SB3 already belongs to domain 3, so one run shows both what the check is asked
// and what it leaves for the request. The -o text must not reach the request, while -f does, as
// its flags value.
TEST(BoardFunction, AssignRequestsTheBoardsTheCheckNamesWithoutTheOperatorsOptions) {
    run_outcome res = run({"-d", "3", "-f", "-o", "speed=fast", "-x", "assign", "SB2", "SB3"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(action_call_names(res),
              (names{"drcmd_check_domain_permission", "drcmd_find_board_ids",
                     "drcmd_check_domain_assign", "rconfig_private_func"}));
    // Entry 0 is the permission check, so the indexes below follow the list of names just
    // expected.
    std::vector<json> calls = action_calls(res);
    EXPECT_EQ(calls[1]["names"], (names{"SB2", "SB3"}));
    // The lookup turns ap_ids into board_id values written as strings: SB2 and SB3 become "2" and
    // "3". The request further down goes back to ap_ids.
    EXPECT_EQ(calls[2]["ids"], (names{"2", "3"}));
    const json &req = calls[3];
    EXPECT_EQ(req["function"], "assign");
    EXPECT_EQ(req["call_flag"], 0);
    EXPECT_EQ(req["ap_ids"], (names{"SB2"}));  // SB3 is already in the domain
    EXPECT_TRUE(req["options"].is_null());
    // The value comes from -f. The verbose runs below expect 2 here, and a run with neither option
    // expects 0.
    EXPECT_EQ(req["flags"], 1);
    EXPECT_EQ(ap_after(res, "SB2")["domain"], 3);
}

// SB1 is connected and configured, SB3 is disconnected. Both go through the unassign and activity
// checks, but only SB1 may appear in the state change, which must come before the function request
// that names both.
TEST(BoardFunction, UnassignDisconnectsOnlyTheActiveBoardsFirst) {
    run_outcome res = run({"-d", "3", "-y", "-x", "unassign", "SB1", "SB3"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "");
    // Permission is asked once, before the board lookup, not again before the disconnect.
    EXPECT_EQ(action_call_names(res),
              (names{"drcmd_check_domain_permission", "drcmd_find_board_ids",
                     "drcmd_check_domain_unassign", "drcmd_check_domain_activity",
                     "rconfig_change_state", "rconfig_private_func"}));
    // The lists go back latest first: active boards, boards to unassign, ids.
    EXPECT_EQ(
        calls_and_returns(res),
        (names{"drcmd_check_domain_permission", "drcmd_find_board_ids",
               "drcmd_check_domain_unassign", "drcmd_check_domain_activity", "rconfig_change_state",
               "rconfig_private_func", "cleanup SB1", "cleanup SB1 SB3", "cleanup 1 3"}));
    std::vector<json> calls = action_calls(res);
    // The activity check receives every board to be unassigned, active or not; its answer is what
    // narrows the disconnect to SB1.
    EXPECT_EQ(calls[3]["ids"], (names{"1", "3"}));
    const json &disconnect = calls[4];
    EXPECT_EQ(disconnect["state_cmd"], 4);
    // Although the run has -y, call_flag is 0 for the disconnect and for the unassign after it.
    // The ordinary functions further down carry 1 under the same option.
    EXPECT_EQ(disconnect["call_flag"], 0);
    EXPECT_EQ(disconnect["ap_ids"], (names{"SB1"}));
    EXPECT_TRUE(disconnect["options"].is_null());
    EXPECT_EQ(disconnect["flags"], 0);
    EXPECT_EQ(disconnect["timeout"], 0);
    EXPECT_EQ(disconnect["retries"], 0);
    const json &unassign = calls[5];
    EXPECT_EQ(unassign["function"], "unassign");
    EXPECT_EQ(unassign["call_flag"], 0);
    // SB1 stays in this list after its disconnect, so a single request releases both boards.
    EXPECT_EQ(unassign["ap_ids"], (names{"SB1", "SB3"}));
    EXPECT_TRUE(unassign["options"].is_null());
    EXPECT_TRUE(ap_after(res, "SB1")["domain"].is_null());
    EXPECT_TRUE(ap_after(res, "SB3")["domain"].is_null());
}

// With only the disconnected SB3, the activity check still runs but finds nothing, and the state
// change is skipped altogether rather than sent with an empty list. The -o text is dropped, as it
// is for assign.
TEST(BoardFunction, UnassignWithoutActiveBoardsDisconnectsNothing) {
    run_outcome res = run({"-d", "3", "-y", "-o", "keep", "-x", "unassign", "SB3"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(action_call_names(res),
              (names{"drcmd_check_domain_permission", "drcmd_find_board_ids",
                     "drcmd_check_domain_unassign", "drcmd_check_domain_activity",
                     "rconfig_private_func"}));
    // Taken by value because action_calls returns a temporary vector; a reference into it would
    // dangle after this statement. With no disconnect in between, the function request is entry 4
    // here, not 5 as in the test above.
    const json req = action_calls(res)[4];
    EXPECT_EQ(req["ap_ids"], (names{"SB3"}));
    EXPECT_TRUE(req["options"].is_null());
    EXPECT_TRUE(ap_after(res, "SB3")["domain"].is_null());
}

// The refusal names the operands that are no board; finding them takes one more lookup
// per operand, and nothing is requested.
TEST(BoardFunction, BoardLookupMustNameEveryOperand) {
    struct row {
        names operands;
        std::string err;
    };
    // Builds A1 to A21 together with the text the refusal must show for them, "A1, A2, ..., A21".
    // The separator goes before each name except the first, so none trails at the end.
    names twenty_one;
    std::string listed;
    for (int i = 1; i <= 21; i++) {
        twenty_one.push_back("A" + std::to_string(i));
        listed += (i == 1 ? "" : ", ") + twenty_one.back();
    }
    // One bad operand reads "is not a board", several read "are not boards". SB3 is a real board
    // and must be missing from the message, and the others keep the order of the command line: XY9
    // before PCI0.
    const row rows[] = {
        {{"SB3", "PCI0"}, "tolvane: invalid request: PCI0 is not a board\n"},
        {{"XY9", "SB3", "PCI0"}, "tolvane: invalid request: XY9, PCI0 are not boards\n"},
        // A list whatever its length: 21 names read as any other list.
        {twenty_one, "tolvane: invalid request: " + listed + " are not boards\n"},
    };
    for (const char *function : {"assign", "unassign"}) {
        for (const row &r : rows) {
            SCOPED_TRACE(std::string(function) + " " + r.err);
            std::vector<std::string> args = {"-d", "3", "-y", "-x", function};
            args.insert(args.end(), r.operands.begin(), r.operands.end());
            run_outcome res = run(args);
            EXPECT_EQ(res.status, 70);  // STATUS_INVALID
            EXPECT_EQ(res.out, "");
            EXPECT_EQ(res.err, r.err);
            // One permission check, one lookup of all operands together, then one lookup for each
            // operand. For XY9, SB3 and PCI0 that makes five calls; SB3 is looked up singly too,
            // although it turns out to be a board.
            names expected = {"drcmd_check_domain_permission", "drcmd_find_board_ids"};
            expected.insert(expected.end(), r.operands.size(), "drcmd_find_board_ids");
            EXPECT_EQ(action_call_names(res), expected);
            std::vector<json> calls = action_calls(res);
            EXPECT_EQ(calls[1]["names"], r.operands);
            // The single lookups start at entry 2 and follow operand order. The expectation on the
            // names above does not end the test, so the second bound keeps the index inside the
            // list when fewer calls were made.
            for (size_t i = 0; i < r.operands.size() && i + 2 < calls.size(); i++)
                EXPECT_EQ(calls[i + 2]["names"], (names{r.operands[i]}));
            EXPECT_EQ(res.board_lists_outstanding(), 0);
        }
    }
}

// Permission comes first on every path: nothing is looked up or requested without it.
TEST(BoardFunction, PermissionIsCheckedBeforeAnything) {
    const char *const REFUSED =
        "tolvane: insufficient privileges: the operator holds no permission for domain 3 (eng)\n";
    // The permission step can end a run in two ways: the operator lacks the permission (permitted
    // is false, status 4), or the check itself fails through a fault (status 33, with the fault's
    // detail after the colon).
    struct row {
        const char *function;
        bool permitted;
        const char *faults;
        int status;
        const char *err;
    };
    const row rows[] = {
        {"assign", false, "[]", 4, REFUSED},
        {"unassign", false, "[]", 4, REFUSED},
        {"poweroff", false, "[]", 4, REFUSED},
        {"assign", true,
         R"([{"call": "drcmd_check_domain_permission",
              "status": "DRCMD_UNABLE_TO_GET_PERMISSIONS", "detail": "no role file"}])",
         33, "tolvane: configuration administration unknown error: no role file\n"},
        {"unassign", true,
         R"([{"call": "drcmd_check_domain_permission",
              "status": "DRCMD_UNABLE_TO_GET_PERMISSIONS", "detail": "no role file"}])",
         33, "tolvane: configuration administration unknown error: no role file\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.function) + " " + r.faults);
        run_outcome res =
            run({"-d", "3", "-y", "-x", r.function, "SB1"}, platform_with(r.faults, r.permitted));
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        // The list ends with the check itself, so neither the board lookup nor, for poweroff, the
        // blacklist filter may run.
        EXPECT_EQ(action_call_names(res), (names{"drcmd_check_domain_permission"}));
        // SB1 starts in domain 3, so an unassign that went through would show here as null.
        EXPECT_EQ(ap_after(res, "SB1")["domain"], 3);
    }
}

// Each step of the board functions failing: its status, the detail, nothing after it.
TEST(BoardFunction, FailuresStopAtTheFailingStep) {
    // The calls field lists everything up to and including the step that fails; any later call
    // breaks the comparison.
    struct row {
        const char *name;
        std::vector<std::string> args;
        const char *faults;
        int status;
        const char *err;
        names calls;
    };
    const names lookup = {"drcmd_check_domain_permission", "drcmd_find_board_ids"};
    // Appends to a copy of the two calls that open every board function, so a row names only what
    // follows them. The assignment check row, for example, expects three calls in total.
    auto then = [&](names more) {
        names v = lookup;
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    // Several rows share the text "configuration administration unknown error", so the status is
    // what tells the failing steps apart: 34 for the assignment check, 36 for the unassignment
    // check, 35 for the activity check. A fault without a detail ends the message with no colon
    // after it. The row for SB7 needs no fault, since that board belongs to domain 5 and the check
    // refuses it by itself.
    const row rows[] = {
        {"board lookup",
         {"-x", "assign", "SB2"},
         R"([{"call": "drcmd_find_board_ids", "status": "DRCMD_PARAM_INVALID"}])",
         11,
         "tolvane: configuration administration unknown error\n",
         lookup},
        {"assignment check",
         {"-x", "assign", "SB2"},
         R"([{"call": "drcmd_check_domain_assign",
              "status": "DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO", "detail": "no board table"}])",
         34,
         "tolvane: configuration administration unknown error: no board table\n",
         then({"drcmd_check_domain_assign"})},
        {"board of another domain",
         {"-x", "assign", "SB7"},
         "[]",
         32,
         "tolvane: configuration administration unknown error: board SB7 is assigned to domain "
         "5; unassign it there first\n",
         then({"drcmd_check_domain_assign"})},
        {"unassignment check",
         {"-x", "unassign", "SB1"},
         R"([{"call": "drcmd_check_domain_unassign",
              "status": "DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST"}])",
         36,
         "tolvane: configuration administration unknown error\n",
         then({"drcmd_check_domain_unassign"})},
        {"activity check",
         {"-x", "unassign", "SB1"},
         R"([{"call": "drcmd_check_domain_activity",
              "status": "DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST", "detail": "SB1"}])",
         35,
         "tolvane: configuration administration unknown error: SB1\n",
         then({"drcmd_check_domain_unassign", "drcmd_check_domain_activity"})},
        {"disconnect of an active board",
         {"-x", "unassign", "SB1", "SB3"},
         R"([{"call": "rconfig_change_state", "ap_id": "SB1", "status": 3,
              "detail": "board is being tested"}])",
         3,
         "tolvane: attachment point busy: board is being tested\n",
         then({"drcmd_check_domain_unassign", "drcmd_check_domain_activity",
               "rconfig_change_state"})},
        {"the function request",
         {"-x", "unassign", "SB3"},
         R"([{"call": "rconfig_private_func", "status": 9, "detail": "fan failure"}])",
         9,
         "tolvane: hardware failure: fan failure\n",
         then({"drcmd_check_domain_unassign", "drcmd_check_domain_activity",
               "rconfig_private_func"})},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> args = {"-d", "3", "-y"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        std::string platform = platform_with(r.faults);
        run_outcome res = run(args, platform);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(action_call_names(res), r.calls);
        // Parsed documents are compared, so spacing and key order do not matter. In the disconnect
        // row this also shows that SB3, which needed no disconnect, is not released when SB1
        // fails.
        EXPECT_EQ(json::parse(res.platform_after), json::parse(platform)) << "nothing changed";
    }
}

// Without -v both boards would share one request. Here each gets its own, framed by a line before
// it and a "done" line after it, both on standard error.
TEST(BoardFunction, VerboseRunsOneRequestPerBoardWithProgressLines) {
    run_outcome res = run({"-d", "3", "-v", "-x", "assign", "SB2", "SB4"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "assign SB2\nassign SB2 done\nassign SB4\nassign SB4 done\n");
    std::vector<json> reqs = res.calls_named("rconfig_private_func");
    // A fatal check, because the entries are indexed next.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0]["ap_ids"], (names{"SB2"}));
    EXPECT_EQ(reqs[1]["ap_ids"], (names{"SB4"}));
    for (const json &req : reqs) {
        EXPECT_EQ(req["call_flag"], 0);
        // The value comes from -v; the assign run with -f expects 1 instead.
        EXPECT_EQ(req["flags"], 2);
        EXPECT_TRUE(req["options"].is_null());
    }
}

// The fault is tied to SB4, so the request for SB2 succeeds first. SB4 gets its opening line but
// no "done" line, and SB6 gets neither a line nor a request.
TEST(BoardFunction, VerboseStopsAtTheFailingBoard) {
    run_outcome res =
        run({"-d", "3", "-v", "-x", "assign", "SB2", "SB4", "SB6"},
            platform_with(R"([{"call": "rconfig_private_func", "ap_id": "SB4", "status": 9,
                               "detail": "fan failure"}])"));
    EXPECT_EQ(res.status, 9);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err,
              "assign SB2\nassign SB2 done\nassign SB4\n"
              "tolvane: hardware failure: fan failure\n");
    std::vector<json> reqs = res.calls_named("rconfig_private_func");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1]["ap_ids"], (names{"SB4"}));
    // SB2 keeps its new domain: a later failure does not undo the boards already assigned.
    EXPECT_EQ(ap_after(res, "SB2")["domain"], 3);
    EXPECT_TRUE(ap_after(res, "SB4")["domain"].is_null());
    EXPECT_TRUE(ap_after(res, "SB6")["domain"].is_null());
}

TEST(BoardFunction, VerboseLinesAreCutAt31Characters) {
    // "assign " and a 23-character name fill 31 characters with the line end; the
    // "done" line is cut after the blank and loses its line end.
    json p = json::parse(PLATFORM);
    // Three pairs, each led by a string, make the JSON library build an object here, not an array.
    // The null domain leaves the board free, so the assignment goes through.
    p["attachment_points"].push_back(
        {{"ap_id", "EXPANSION-BOARD-SLOT-07"}, {"board_id", 9}, {"domain", nullptr}});
    // Uncut, the "done" line would take 36 characters: 7 for "assign ", 23 for the name, 5 for "
    // done" and the line end. The last five are lost.
    run_outcome res = run({"-d", "3", "-v", "-x", "assign", "EXPANSION-BOARD-SLOT-07"}, p.dump());
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err,
              "assign EXPANSION-BOARD-SLOT-07\n"
              "assign EXPANSION-BOARD-SLOT-07 ");
    // The cut touches only the printed text; the request still carries the full name, or this
    // board would not be found and assigned.
    EXPECT_EQ(ap_after(res, "EXPANSION-BOARD-SLOT-07")["domain"], 3);
}

// Only "poweron" and "poweroff" need a running domain.
TEST(BoardFunction, DomainGateOnlyForPowerFunctions) {
    for (const char *function : {"poweron", "poweroff"}) {
        SCOPED_TRACE(function);
        run_outcome res = run({"-d", "lab", "-y", "-x", function, "SB7"});
        EXPECT_EQ(res.status, 38);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, "\n tolvane: Domain must be running Vendrix.\n");
        // The state is asked for once and the run ends there.
        EXPECT_EQ(res.calls_named("get_domain_state").size(), 1u);
        // action_calls begins at the first permission check, so an empty result means the gate
        // refused before permission was even asked. The next line looks at the whole run, not just
        // that part.
        EXPECT_TRUE(action_calls(res).empty());
        EXPECT_TRUE(res.calls_named("rconfig_private_func").empty());
    }
    struct row {
        const char *function;
        const char *board;
        // Held as JSON so that one column can carry both a domain number and null.
        json domain_after;
    };
    // SB2 is free and moves into domain 5; SB7 is already there and is released. Both work
    // although that domain is not running.
    const row rows[] = {{"assign", "SB2", 5}, {"unassign", "SB7", nullptr}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.function);
        run_outcome res = run({"-d", "lab", "-y", "-x", r.function, r.board});
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        // The board functions do not merely ignore the state, they never ask for it.
        EXPECT_TRUE(res.calls_named("get_domain_state").empty());
        ASSERT_EQ(res.calls_named("rconfig_private_func").size(), 1u);
        EXPECT_EQ(ap_after(res, r.board)["domain"], r.domain_after);
    }
}

// An ordinary function takes another path than assign and unassign: the blacklist filter replaces
// the board lookup, and the request keeps the operator's options. Leaving out SB5 is reported on
// standard output and does not change the status.
TEST(OtherFunction, RequestCarriesTheFilteredOperandsAndTheOptions) {
    run_outcome res = run({"-d", "3", "-y", "-o", "slow", "-x", "poweroff", "SB5", "SB3"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Board SB5 is blacklisted and was left out.\n");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(action_call_names(res),
              (names{"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
                     "rconfig_private_func"}));
    const json req = action_calls(res)[2];
    EXPECT_EQ(req["function"], "poweroff");
    // Set to 1 in this run with -y, where the unassign requests above stay at 0.
    EXPECT_EQ(req["call_flag"], 1);
    EXPECT_EQ(req["ap_ids"], (names{"SB3"}));
    EXPECT_EQ(req["options"], "slow");
    EXPECT_EQ(req["flags"], 0);
    EXPECT_EQ(ap_after(res, "SB3")["power"], "off");
    // SB5 has no power entry in PLATFORM, so the default "on" stands in for it. Had the request
    // reached the board, the entry would read "off", as it does for SB3.
    EXPECT_EQ(ap_after(res, "SB5").value("power", "on"), "on");
}

// A name that is a board function only in another letter case is an ordinary function.
TEST(OtherFunction, BoardFunctionNamesAreCaseSensitive) {
    // Neither spelling may enter the board path: the calls show the blacklist filter in place of
    // the lookup, and the -o text survives. The name travels unchanged to the library call, and
    // the refusal with status 2 comes only after that request.
    for (const char *function : {"Assign", "UNASSIGN"}) {
        SCOPED_TRACE(function);
        run_outcome res = run({"-d", "3", "-y", "-o", "x=1", "-x", function, "SB2"});
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(res.err, std::string("tolvane: operation not supported: hardware function \"") +
                               function +
                               "\" is unknown; the functions are assign, unassign, poweron and "
                               "poweroff\n");
        EXPECT_EQ(action_call_names(res),
                  (names{"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards",
                         "rconfig_private_func"}));
        const json req = action_calls(res)[2];
        EXPECT_EQ(req["function"], function);
        EXPECT_EQ(req["call_flag"], 1);
        EXPECT_EQ(req["options"], "x=1");
        EXPECT_TRUE(ap_after(res, "SB2")["domain"].is_null());
    }
}

// SB5 is the sole operand, so the filter leaves an empty list. The run then ends with status 0 and
// no function request, and the notice on standard output is the only sign of it.
TEST(OtherFunction, NothingLeftAfterBlacklistFilteringRequestsNothing) {
    run_outcome res = run({"-d", "3", "-y", "-x", "poweron", "SB5"});
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "Board SB5 is blacklisted and was left out.\n");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(action_call_names(res),
              (names{"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards"}));
}

// When the filter itself fails, the run must stop and not go on with the unfiltered operands, so
// no power request follows for SB3 although it is not blacklisted.
TEST(OtherFunction, FailedBlacklistFilteringReturnsTheLibrarysStatus) {
    run_outcome res = run({"-d", "3", "-y", "-x", "poweron", "SB3"},
                          platform_with(R"([{"call": "drcmd_find_non_blacklisted_boards",
                                            "status": "DRCMD_GET_BLACKLIST_FAILED"}])"));
    EXPECT_EQ(res.status, 37);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "tolvane: configuration administration unknown error\n");
    EXPECT_EQ(action_call_names(res),
              (names{"drcmd_check_domain_permission", "drcmd_find_non_blacklisted_boards"}));
}

}  // namespace

}  // namespace board_private_func_test
