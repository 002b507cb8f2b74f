// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of failing outside operations, each with and without a detail text: one
// report, the mapped exit status, no request after the failing one, every board list back
// and the platform file unchanged. Completes the failure cases of the board and front tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace rel_faults_test {

namespace {

using nlohmann::json;
using names = std::vector<std::string>;

// Domain 3 runs. SB1 is connected in it, SB3 and the board "ioa" disconnected in it, SB2
// belongs to no domain.
const char *const PLATFORM = R"({
  "version": 1,
  "domains": [{"id": 3, "tag": "eng"}],
  "attachment_points": [
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "connected",
     "o_state": "configured", "condition": "ok"},
    {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB3", "board_id": 3, "domain": 3, "r_state": "disconnected"},
    {"ap_id": "ioa", "board_id": 9, "domain": 3, "r_state": "disconnected"}
  ]
})";

const std::string USAGE = USAGE_TEXT;
using e2e_fixtures::GATE;
// It has no line end, because the rows finish it themselves: with "\n" where no detail is printed,
// or with ": the detail\n" where the operation hands one back.
const std::string UNKNOWN = "tolvane: configuration administration unknown error";
const std::string HEADING =
    "Ap_Id                          Type         Receptacle   Occupant     Condition\n";

// Short names of the outside calls.
const std::string ID = "DomainID";
// In the rows below this is asked for state changes, poweron, poweroff, help and listings, but not
// for assign, unassign, selftest or -t, whose sequences go from IDS straight to PERM.
const std::string STATE = "get_domain_state";
const std::string PERM = "drcmd_check_domain_permission";
const std::string BLACK = "drcmd_find_non_blacklisted_boards";
// This appears twice in some sequences: first when the operands are classified, later when assign,
// unassign or the connect of SB2 needs the board numbers. With the lookup failing, SB1 still gets
// past the first call and stops at the second, while "ioa" stops at the first with the usage text.
const std::string IDS = "drcmd_find_board_ids";
const std::string ASSIGN = "drcmd_check_domain_assign";
const std::string UNASSIGN = "drcmd_check_domain_unassign";
const std::string ACTIVE = "drcmd_check_domain_activity";
// An unassign of the connected SB1 also issues this request, since the board is disconnected
// first. That is why it follows ACTIVE in the row "disconnect before unassign".
const std::string CHANGE = "rconfig_change_state";
const std::string FUNC = "rconfig_private_func";

// The calls that ask or tell something: board-list returns and status texts left out.
names requests(const run_outcome &res) {
    names v;
    for (const std::string &name : res.call_names()) {
        // These two belong to cleaning up and reporting, so they may rightly come after the
        // failing call. Left in, they would break the exact comparison of sequences that shows the
        // run stopped there.
        if (name != "drcmd_cleanup_board_list" && name != "rconfig_strerror")
            v.push_back(name);
    }
    return v;
}

// Each row plants one fault in a fresh platform, runs the program once and compares exit status,
// both output streams and the request sequence exactly. A row with a detail whose expected message
// lacks it shows that the detail is dropped on that path.
TEST(Faults, EveryOutsideOperationFailing) {
    struct row {
        const char *name;
        std::vector<std::string> args;
        // Holds the members without the enclosing braces, so that the detail can be joined on as
        // plain text; the loop adds the braces before parsing.
        std::string fault;  // one entry of "faults"
        // The exit status is often not the status in the fault: a failing get_domain_state with 10
        // ends in 38 and a failing DomainID with 1 in 56, while 9 from rconfig_private_func stays
        // 9.
        int status;
        std::string err;
        names calls;                // the requests, in order: nothing after the failing one
        // The defaults here and below let a row stop after its calls; only the last row, a listing
        // that still succeeds, sets them.
        std::string out = "";       // standard output
        bool calls_prefix = false;  // the listing engine's lookups may follow
    };
    // Starts with a comma because it continues an object that already has "call" and "status".
    const std::string detail = R"(, "detail": "the detail")";
    // Take the two rconfig_private_func rows for SB3: status 9 with the detail must print
    // "hardware failure: the detail", and without it the message must end after "failure", with no
    // stray colon. Both exit with 9 and have FUNC as their last request.
    const row rows[] = {
        // The domain lookup has no detail text to hand back.
        {"domain lookup",
         {"-d", "3", "-l"},
         R"("call": "DomainID", "status": 1)" + detail,
         56,
         USAGE,
         {ID}},
        {"domain lookup, no detail",
         {"-d", "eng", "-y", "-c", "connect", "SB1"},
         R"("call": "DomainID", "status": 1)",
         56,
         USAGE,
         {ID}},
        // A domain state that cannot be had is not the running state.
        {"domain state",
         {"-d", "3", "-y", "-c", "connect", "SB2"},
         R"("call": "get_domain_state", "status": 10)" + detail,
         38,
         GATE,
         {ID, IDS, STATE}},
        {"domain state, no detail",
         {"-d", "3", "-y", "-x", "poweron", "SB3"},
         R"("call": "get_domain_state", "status": 10)",
         38,
         GATE,
         {ID, IDS, STATE}},
        {"permission, no detail",
         {"-d", "3", "-y", "-c", "connect", "SB2"},
         R"("call": "drcmd_check_domain_permission", "status": "DRCMD_UNABLE_TO_GET_PERMISSIONS")",
         33,
         UNKNOWN + "\n",
         {ID, IDS, STATE, PERM}},
        {"permission of another function",
         {"-d", "3", "-y", "-x", "poweron", "SB3"},
         R"("call": "drcmd_check_domain_permission", "status": "DRCMD_PERMISSION_INVALID")" +
             detail,
         31,
         UNKNOWN + ": the detail\n",
         {ID, IDS, STATE, PERM}},
        {"permission of the test action, no detail",
         {"-d", "3", "-t", "SB1"},
         R"("call": "drcmd_check_domain_permission", "status": 4)",
         4,
         "tolvane: insufficient privileges\n",
         {ID, IDS, PERM}},
        // Blacklist filtering has no detail text to hand back.
        {"blacklist of a change",
         {"-d", "3", "-y", "-c", "connect", "SB2"},
         R"("call": "drcmd_find_non_blacklisted_boards", "status": "DRCMD_GET_BLACKLIST_FAILED")" +
             detail,
         70,
         "tolvane: invalid request\n",
         {ID, IDS, STATE, PERM, BLACK}},
        {"blacklist of another function",
         {"-d", "3", "-y", "-x", "selftest", "SB3"},
         R"("call": "drcmd_find_non_blacklisted_boards", "status": "DRCMD_GET_BLACKLIST_FAILED")" +
             detail,
         37,
         UNKNOWN + "\n",
         {ID, IDS, PERM, BLACK}},
        // Board-id lookups have no detail text to hand back either.
        {"board ids of unassign",
         {"-d", "3", "-y", "-x", "unassign", "SB1"},
         R"("call": "drcmd_find_board_ids", "status": "DRCMD_PARAM_INVALID")" + detail,
         11,
         UNKNOWN + "\n",
         {ID, IDS, PERM, IDS}},
        {"board ids of the classification: a board that reads as an ap type",
         {"-d", "3", "-t", "ioa"},
         R"("call": "drcmd_find_board_ids", "status": "DRCMD_PARAM_INVALID")",
         56,
         USAGE,
         {ID, IDS}},
        {"assignment check of connect, no detail",
         {"-d", "3", "-y", "-c", "connect", "SB2"},
         R"("call": "drcmd_check_domain_assign", "status": "DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO")",
         34,
         UNKNOWN + "\n",
         {ID, IDS, STATE, PERM, BLACK, IDS, ASSIGN}},
        {"assignment check of assign, no detail",
         {"-d", "3", "-y", "-x", "assign", "SB2"},
         R"("call": "drcmd_check_domain_assign", "status": "DRCMD_UNABLE_TO_GET_DOMAIN_BOARD_INFO")",
         34,
         UNKNOWN + "\n",
         {ID, IDS, PERM, IDS, ASSIGN}},
        {"unassignment check",
         {"-d", "3", "-y", "-x", "unassign", "SB1"},
         R"("call": "drcmd_check_domain_unassign",
            "status": "DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST")" +
             detail,
         36,
         UNKNOWN + ": the detail\n",
         {ID, IDS, PERM, IDS, UNASSIGN}},
        {"unassignment check after the disconnect of the combined form",
         {"-d", "3", "-y", "-c", "disconnect", "-o", "unassign", "SB3"},
         R"("call": "drcmd_check_domain_unassign",
            "status": "DRCMD_UNABLE_TO_GET_ASSIGNED_BOARD_LIST")" +
             detail,
         36,
         UNKNOWN + ": the detail\n",
         {ID, IDS, STATE, PERM, BLACK, CHANGE, PERM, IDS, UNASSIGN}},
        {"activity check, no detail",
         {"-d", "3", "-y", "-x", "unassign", "SB1"},
         R"("call": "drcmd_check_domain_activity",
            "status": "DRCMD_UNABLE_TO_GET_ACTIVE_BOARD_LIST")",
         35,
         UNKNOWN + "\n",
         {ID, IDS, PERM, IDS, UNASSIGN, ACTIVE}},
        {"state change, no detail",
         {"-d", "3", "-y", "-c", "unconfigure", "SB1"},
         R"("call": "rconfig_change_state", "status": 3)",
         3,
         "tolvane: attachment point busy\n",
         {ID, IDS, STATE, PERM, BLACK, CHANGE}},
        {"disconnect before unassign, no detail",
         {"-d", "3", "-y", "-x", "unassign", "SB1"},
         R"("call": "rconfig_change_state", "status": 3)",
         3,
         "tolvane: attachment point busy\n",
         {ID, IDS, PERM, IDS, UNASSIGN, ACTIVE, CHANGE}},
        {"another function, no detail",
         {"-d", "3", "-y", "-x", "poweron", "SB3"},
         R"("call": "rconfig_private_func", "status": 9)",
         9,
         "tolvane: hardware failure\n",
         {ID, IDS, STATE, PERM, BLACK, FUNC}},
        {"another function",
         {"-d", "3", "-y", "-x", "poweroff", "SB3"},
         R"("call": "rconfig_private_func", "status": 9)" + detail,
         9,
         "tolvane: hardware failure: the detail\n",
         {ID, IDS, STATE, PERM, BLACK, FUNC}},
        {"assign, no detail",
         {"-d", "3", "-y", "-x", "assign", "SB2"},
         R"("call": "rconfig_private_func", "status": 9)",
         9,
         "tolvane: hardware failure\n",
         {ID, IDS, PERM, IDS, ASSIGN, FUNC}},
        {"help, no detail",
         {"-d", "3", "-h"},
         R"("call": "rconfig_help", "status": 9)",
         9,
         USAGE + "tolvane: hardware failure\n",
         {ID, STATE, "rconfig_help"}},
        // A comparison that fails names no attachment point: the operand stays unanswered.
        {"ap_id comparison",
         {"-d", "3", "-l", "SB1"},
         R"("call": "rconfig_ap_id_cmp", "status": 10)" + detail,
         0,
         "SB1: No matching library found\n",
         {ID, IDS, STATE, "rconfig_list_ext"},
         HEADING,
         true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Parsed anew for each row, so a fault from one row cannot reach the next.
        json p = json::parse(PLATFORM);
        p["faults"] = json::array({json::parse("{" + r.fault + "}")});
        tolvane_run run;
        run.args = r.args;
        // dump() writes the keys in sorted order and without the layout of PLATFORM, so the later
        // check for an unchanged file must compare with this text and not with PLATFORM.
        run.platform = p.dump();
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, r.err);
        names calls = requests(res);
        // Cuts the extra lookups off so that the common start can be compared. A sequence that is
        // too short stays as it is and fails below with its real content.
        if (r.calls_prefix && calls.size() > r.calls.size())
            calls.resize(r.calls.size());
        EXPECT_EQ(calls, r.calls);
        // This must hold on the early exits too, where a failure ends the run between getting a
        // list and using it.
        EXPECT_EQ(res.board_lists_outstanding(), 0) << "every board list goes back";
        // The combined disconnect and unassign has a state change that succeeds before the
        // failure. It uses SB3, which is disconnected already, so even that row must leave the
        // file text as it was.
        EXPECT_EQ(res.platform_after, run.platform) << "nothing changed";
    }
}

}  // namespace

}  // namespace rel_faults_test
