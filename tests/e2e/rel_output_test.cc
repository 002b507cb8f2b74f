// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of output that cannot be written: a full disk and a closed pipe on
// standard output or standard error never end a run with exit status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace rel_output_test {

namespace {

using nlohmann::json;

const char *const PLATFORM = e2e_fixtures::DISCONNECTED_AND_BLACKLISTED_PLATFORM;

const std::string FULL = "No space left on device";
const std::string PIPE = "Broken pipe";

std::string listing_lost(const std::string &why) {
    return "tolvane: cannot write the listing: " + why + "\n";
}

std::string output_lost(const std::string &why) {
    return "tolvane: cannot write standard output: " + why + "\n";
}

TEST(LostOutput, NeverEndsWithZero) {
    struct row {
        const char *name;
        std::vector<std::string> args;
        sink out;
        sink err;
        int status;
        std::string out_text;  // when standard output is a file
        std::string err_text;  // when standard error is a file
    };
    const std::string heading =
        "Ap_Id                          Type         Receptacle   Occupant     Condition\n";
    const std::string sb1 =
        "SB1                            CPU          disconnected unconfigured unknown\n";
    const std::string sb5 =
        "SB5                                         disconnected unconfigured unknown\n";
    const row rows[] = {
        {"listing on a full disk",
         {"-d", "3"},
         sink::dev_full,
         sink::file,
         70,
         "",
         listing_lost(FULL)},
        {"listing into a closed pipe",
         {"-d", "3", "-l"},
         sink::closed_pipe,
         sink::file,
         70,
         "",
         listing_lost(PIPE)},
        {"unanswered operand on a full disk",
         {"-d", "3", "-l", "SB", "IO"},
         sink::file,
         sink::dev_full,
         70,
         heading + sb1 + sb5,
         ""},
        {"help into a closed pipe", {"-d", "3", "-h"}, sink::file, sink::closed_pipe, 70, "", ""},
        {"help on a full disk", {"-d", "3", "-h"}, sink::file, sink::dev_full, 70, "", ""},
        {"test messages on a full disk",
         {"-d", "3", "-t", "SB1"},
         sink::file,
         sink::dev_full,
         70,
         "",
         ""},
        {"blacklist note on a full disk",
         {"-d", "3", "-c", "connect", "SB5", "SB1"},
         sink::dev_full,
         sink::file,
         70,
         "",
         output_lost(FULL)},
        {"blacklist note into a closed pipe",
         {"-d", "3", "-y", "-x", "poweroff", "SB5", "SB1"},
         sink::closed_pipe,
         sink::file,
         70,
         "",
         output_lost(PIPE)},
        {"verbose progress into a closed pipe",
         {"-d", "3", "-v", "-c", "connect", "SB1"},
         sink::file,
         sink::closed_pipe,
         70,
         "",
         ""},
        // A failure keeps its own status; the lost report does not hide it.
        {"usage text on a full disk", {"-d", "3", "-t"}, sink::file, sink::dev_full, 12, "", ""},
        {"failure report into a closed pipe",
         {"-d", "3", "-t", "XY9"},
         sink::file,
         sink::closed_pipe,
         5,
         "",
         ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tolvane_run run;
        run.args = r.args;
        run.platform = PLATFORM;
        run.out_sink = r.out;
        run.err_sink = r.err;
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.out, r.out_text);
        EXPECT_EQ(res.err, r.err_text);
        // The run went to its end: the exit event is there and every board list came back.
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
}

// A change whose note or messages cannot be written is still made, whole.
TEST(LostOutput, ChangeIsMadeAllTheSame) {
    for (sink k : {sink::dev_full, sink::closed_pipe}) {
        tolvane_run run;
        run.args = {"-d", "3", "-v", "-c", "connect", "SB5", "SB1"};
        run.platform = PLATFORM;
        run.out_sink = k;
        run.err_sink = k;
        run_outcome res = run_tolvane(run);
        EXPECT_EQ(res.status, 70);
        json doc = json::parse(res.platform_after);
        EXPECT_EQ(doc["attachment_points"][0]["r_state"], "connected");
        EXPECT_EQ(doc["attachment_points"][1]["r_state"], "disconnected");
        EXPECT_EQ(res.board_lists_outstanding(), 0);
    }
}

}  // namespace

}  // namespace rel_output_test
