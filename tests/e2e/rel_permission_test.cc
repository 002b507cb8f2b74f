// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of refused permission: every state-changing path stops at the check with
// exit status 4 and one report, and requests nothing that changes state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace rel_permission_test {

namespace {

// Domain 3 runs but refuses the operator. SB1 is connected in it, SB3 disconnected, SB2
// free, SB5 blacklisted.
const char *const PLATFORM = R"({
  "version": 1,
  "domains": [{"id": 3, "tag": "eng", "permitted": false}],
  "attachment_points": [
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "connected",
     "o_state": "configured", "condition": "ok"},
    {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB3", "board_id": 3, "domain": 3, "r_state": "disconnected", "power": "off"},
    {"ap_id": "SB5", "board_id": 5, "domain": 3, "blacklisted": true, "r_state": "disconnected"}
  ]
})";

TEST(PermissionRefused, NoPathChangesAnything) {
    const std::vector<std::vector<std::string>> paths = {
        {"-c", "insert", "SB3"},
        {"-c", "remove", "SB3"},
        {"-c", "connect", "SB2", "SB3", "SB5"},
        {"-c", "disconnect", "SB1"},
        {"-c", "configure", "SB2"},
        {"-c", "unconfigure", "SB1"},
        {"-c", "disconnect", "-o", "unassign", "SB1", "SB3"},
        {"-f", "-c", "disconnect", "-o", "unassign-all", "SB1"},
        {"-x", "assign", "SB2"},
        {"-x", "unassign", "SB1", "SB3"},
        {"-v", "-x", "unassign", "SB3"},
        {"-x", "poweron", "SB3", "SB5"},
        {"-x", "poweroff", "SB3"},
        {"-x", "selftest", "SB1"},
    };
    for (const auto &path : paths) {
        std::vector<std::string> args = {"-d", "eng", "-y"};
        args.insert(args.end(), path.begin(), path.end());
        std::string name;
        for (const auto &a : path)
            name += a + " ";
        SCOPED_TRACE(name);
        tolvane_run r;
        r.args = args;
        r.platform = PLATFORM;
        run_outcome res = run_tolvane(r);
        EXPECT_EQ(res.status, 4);
        // One report, with the detail that names the domain.
        EXPECT_EQ(res.err,
                  "tolvane: insufficient privileges: the operator holds no permission for "
                  "domain 3 (eng)\n");
        EXPECT_EQ(res.out, "") << "not even the blacklist note";
        EXPECT_EQ(res.platform_after, PLATFORM) << "byte for byte";
        EXPECT_EQ(res.board_lists_outstanding(), 0);
        // The permission check is the last request; nothing that changes state was asked.
        std::vector<std::string> asked;
        for (const auto &name : res.call_names()) {
            if (name != "drcmd_cleanup_board_list" && name != "rconfig_strerror")
                asked.push_back(name);
        }
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), "drcmd_check_domain_permission");
        EXPECT_TRUE(res.calls_named("rconfig_change_state").empty());
        EXPECT_TRUE(res.calls_named("rconfig_private_func").empty());
        EXPECT_TRUE(res.callbacks().empty()) << "no question, no message";
    }
}

}  // namespace

}  // namespace rel_permission_test
