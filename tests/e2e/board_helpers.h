// SPDX-License-Identifier: Apache-2.0
// Helpers of the board-policy end-to-end tests: runs, the action's calls, the state after.
#ifndef TOLVANE_E2E_BOARD_HELPERS_H
#define TOLVANE_E2E_BOARD_HELPERS_H

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace board_e2e {

using nlohmann::json;
using names = std::vector<std::string>;

// The platform with these faults (a JSON array) and the first domain's permission.
inline std::string platform_with(const char *platform, const char *faults, bool permitted) {
    json p = json::parse(platform);
    p["faults"] = json::parse(faults);
    p["domains"][0]["permitted"] = permitted;
    return p.dump();
}

// Runs the tool; every run must give back every board list.
inline run_outcome run_on(const std::string &platform, std::vector<std::string> args,
                          std::optional<std::string> stdin_text = std::nullopt) {
    tolvane_run r;
    r.args = std::move(args);
    r.platform = platform;
    r.stdin_text = std::move(stdin_text);
    run_outcome res = run_tolvane(r);
    EXPECT_EQ(res.board_lists_outstanding(), 0) << "every board list goes back";
    return res;
}

// The action's own calls: from its first permission check on, without the board-list
// returns and the status text of the report.
inline std::vector<json> action_calls(const run_outcome &res) {
    std::vector<json> v;
    bool started = false;
    for (const json &c : res.calls()) {
        if (c["call"] == "drcmd_check_domain_permission")
            started = true;
        bool bookkeeping =
            c["call"] == "drcmd_cleanup_board_list" || c["call"] == "rconfig_strerror";
        if (started && !bookkeeping)
            v.push_back(c);
    }
    return v;
}

inline names action_call_names(const run_outcome &res) {
    names v;
    for (const json &c : action_calls(res))
        v.push_back(c["call"]);
    return v;
}

// The action's calls with the board-list returns shown as "cleanup" and the names
// returned, so that the order of the returns shows.
inline names calls_and_returns(const run_outcome &res) {
    names v;
    bool started = false;
    for (const json &c : res.calls()) {
        started = started || c["call"] == "drcmd_check_domain_permission";
        if (!started || c["call"] == "rconfig_strerror")
            continue;
        std::string line = c["call"];
        if (line == "drcmd_cleanup_board_list") {
            line = "cleanup";
            for (const json &n : c["list"])
                line += " " + n.get<std::string>();
        }
        v.push_back(line);
    }
    return v;
}

// The record of one attachment point in the platform file after the run.
inline json ap_after(const run_outcome &res, const std::string &ap_id) {
    json doc = json::parse(res.platform_after);
    for (const json &ap : doc["attachment_points"]) {
        if (ap["ap_id"] == ap_id)
            return ap;
    }
    return nullptr;
}

// The answers the tool gave to the library's questions, in order.
inline std::vector<int> confirm_answers(const run_outcome &res) {
    std::vector<int> v;
    for (const json &cb : res.callbacks()) {
        if (cb["callback"] == "confirm")
            v.push_back(cb["answer"]);
    }
    return v;
}

}  // namespace board_e2e

#endif
