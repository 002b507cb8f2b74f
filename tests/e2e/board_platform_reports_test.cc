// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of what the simulated platform tells the operator: a request talks only
// once it goes ahead, a refusal names what refused and how to go on, and a board's
// components follow it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board_helpers.h"

namespace board_platform_reports_test {

namespace {

using namespace board_e2e;

// Domain 3 (eng) runs. SB1 is connected and configured with two components, SB4 is
// disconnected and its state changes talk, SB2 belongs to no domain, SB3 and its component
// to domain 5.
const char *const PLATFORM = R"({
  "version": 1,
  "domains": [{"id": 3, "tag": "eng"}, {"id": 5, "tag": "prod"}],
  "attachment_points": [
    {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "connected",
     "o_state": "configured", "status_time": 100},
    {"ap_id": "SB1::cpu0", "r_state": "connected", "o_state": "configured",
     "status_time": 100},
    {"ap_id": "SB1::memory", "r_state": "connected", "o_state": "configured",
     "status_time": 100},
    {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"},
    {"ap_id": "SB3", "board_id": 3, "domain": 5, "r_state": "connected"},
    {"ap_id": "SB4", "board_id": 4, "domain": 3, "r_state": "disconnected"},
    {"ap_id": "SB3::cpu0", "r_state": "connected"}
  ],
  "faults": [{"call": "rconfig_change_state", "ap_id": "SB4", "status": 0,
              "messages": ["SB4: request sent to the service processor\n"]}]
})";

const std::string TALK = "SB4: request sent to the service processor\n";

std::string not_confirmed(const std::string &ap_ids) {
    return "tolvane: operation not confirmed by the operator: " + ap_ids +
           ": answer yes at a terminal, or give -y\n";
}

// The texts the platform sent through the message callback.
std::vector<std::string> messages(const run_outcome &res) {
    std::vector<std::string> v;
    for (const json &cb : res.callbacks()) {
        if (cb["callback"] == "message")
            v.push_back(cb["text"]);
    }
    return v;
}

// The fault talks for a request that goes ahead, after its question; a refusal, whether the
// answer was no, -n or nobody at a terminal, is all a refused request says.
TEST(PlatformReports, RequestTalksOnlyOnceItGoesAhead) {
    struct row {
        const char *name;
        std::vector<std::string> args;
        std::optional<std::string> typed;  // at a terminal; none: standard input /dev/null
        int status;
        std::string err;  // after the prompt, when one is shown
    };
    const row rows[] = {
        {"no terminal", {"-c", "disconnect", "SB4"}, std::nullopt, 1, not_confirmed("SB4")},
        {"-n", {"-n", "-c", "disconnect", "SB4"}, std::nullopt, 1, not_confirmed("SB4")},
        {"answer no", {"-c", "disconnect", "SB4"}, "no\n", 1, not_confirmed("SB4")},
        {"two ap_ids",
         {"-n", "-c", "disconnect", "SB4", "SB1"},
         std::nullopt,
         1,
         not_confirmed("SB4, SB1")},
        {"-y", {"-y", "-c", "disconnect", "SB4"}, std::nullopt, 0, TALK},
        {"answer yes", {"-c", "disconnect", "SB4"}, "yes\n", 0, TALK},
        {"no question", {"-c", "connect", "SB4"}, std::nullopt, 0, TALK},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tolvane_run run;
        run.args = {"-d", "eng"};
        run.args.insert(run.args.end(), r.args.begin(), r.args.end());
        run.platform = PLATFORM;
        run_outcome res = r.typed ? run_tolvane_pty(run, *r.typed) : run_tolvane(run);
        std::string prompt;
        if (r.typed) {
            for (const json &cb : res.callbacks()) {
                if (cb["callback"] == "confirm")
                    prompt = cb["prompt"].get<std::string>() + " (yes/no)? ";
            }
        }
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.err, prompt + r.err);
        EXPECT_EQ(messages(res),
                  r.status == 0 ? std::vector<std::string>{TALK} : std::vector<std::string>{});
    }
}

// A listed board outside the domain: whose it is, and for a free one, how to take it; the
// way the detail shows works.
TEST(PlatformReports, ListingSaysWhoseABoardIs) {
    struct row {
        const char *operand;
        std::string err;
    } rows[] = {
        {"SB2",
         "tolvane: no such attachment point: SB2 belongs to no domain; assign it with "
         "-x assign SB2\n"},
        {"sb3", "tolvane: no such attachment point: SB3 belongs to domain 5 (prod)\n"},
        {"SB9", "tolvane: no such attachment point: SB9\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.operand);
        run_outcome res = run_on(PLATFORM, {"-d", "eng", "-l", r.operand});
        EXPECT_EQ(res.status, 5);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
    }
    run_outcome assign = run_on(PLATFORM, {"-d", "eng", "-x", "assign", "SB2"});
    ASSERT_EQ(assign.status, 0);
    run_outcome listed = run_on(assign.platform_after, {"-d", "eng", "-l", "SB2"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
}

// A state change, a test and a hardware function say whose a record outside the domain is,
// as the listing does; so does the connect that follows a failed automatic assign.
TEST(PlatformReports, RequestsSayWhoseABoardIs) {
    const std::string free_sb2 =
        "tolvane: no such attachment point: SB2 belongs to no domain; assign it with -x assign "
        "SB2\n";
    const std::string assign_fails = platform_with(
        PLATFORM, R"([{"call": "rconfig_private_func", "status": 9, "detail": "fan failure"}])",
        true);
    struct row {
        std::vector<std::string> args;
        std::string platform;
        std::string err;
    } rows[] = {
        {{"-y", "-c", "disconnect", "SB2"}, PLATFORM, free_sb2},
        {{"-t", "sb3"},
         PLATFORM,
         "tolvane: no such attachment point: SB3 belongs to domain 5 (prod)\n"},
        {{"-y", "-x", "poweron", "SB3::cpu0"},
         PLATFORM,
         "tolvane: no such attachment point: SB3::cpu0 belongs to domain 5 (prod)\n"},
        {{"-c", "connect", "SB2"},
         assign_fails,
         "tolvane: hardware failure: fan failure\n" + free_sb2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        std::vector<std::string> args = {"-d", "eng"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        run_outcome res = run_on(r.platform, args);
        EXPECT_EQ(res.status, 5);
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(res.err, r.err);
        EXPECT_EQ(res.platform_after, r.platform);
    }
}

// The operator's view of components that follow their board: listed after each change, one
// verbose line per changed ap_id, and a busy component that holds its board.
TEST(PlatformReports, ComponentsFollowTheirBoard) {
    const std::string listing_head = "Ap_Id                          Receptacle   Occupant\n";
    auto listing = [&](const std::string &platform) {
        return run_on(platform,
                      {"-d", "eng", "-a", "-s", "cols=ap_id:r_state:o_state", "-l", "SB1"})
            .out;
    };
    run_outcome off = run_on(PLATFORM, {"-d", "eng", "-y", "-v", "-c", "disconnect", "SB1"});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.err,
              "disconnect SB1: now disconnected, unconfigured\n"
              "disconnect SB1::cpu0: now disconnected, unconfigured\n"
              "disconnect SB1::memory: now disconnected, unconfigured\n");
    EXPECT_EQ(listing(off.platform_after),
              listing_head +
                  "SB1                            disconnected unconfigured\n"
                  "SB1::cpu0                      disconnected unconfigured\n"
                  "SB1::memory                    disconnected unconfigured\n");
    EXPECT_GT(ap_after(off, "SB1::cpu0")["status_time"].get<long long>(), 100);

    run_outcome on = run_on(off.platform_after, {"-d", "eng", "-c", "connect", "SB1"});
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(listing(on.platform_after),
              listing_head +
                  "SB1                            connected    unconfigured\n"
                  "SB1::cpu0                      disconnected unconfigured\n"
                  "SB1::memory                    disconnected unconfigured\n");
    run_outcome configured = run_on(on.platform_after, {"-d", "eng", "-c", "configure", "SB1"});
    EXPECT_EQ(configured.status, 0);
    EXPECT_EQ(listing(configured.platform_after),
              listing_head +
                  "SB1                            connected    configured\n"
                  "SB1::cpu0                      connected    configured\n"
                  "SB1::memory                    connected    configured\n");

    json busy = json::parse(PLATFORM);
    busy["attachment_points"][2]["busy"] = true;
    run_outcome held = run_on(busy.dump(), {"-d", "eng", "-y", "-c", "disconnect", "SB1"});
    EXPECT_EQ(held.status, 3);
    EXPECT_EQ(held.err,
              "tolvane: attachment point busy: SB1::memory: try again when it is idle, or "
              "force it with -f\n");
    EXPECT_EQ(confirm_answers(held), std::vector<int>{}) << "refused before the question";
    EXPECT_EQ(held.platform_after, busy.dump());
    run_outcome forced = run_on(busy.dump(), {"-d", "eng", "-y", "-f", "-c", "disconnect", "SB1"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(ap_after(forced, "SB1::memory")["r_state"], "disconnected");
}

}  // namespace

}  // namespace board_platform_reports_test
