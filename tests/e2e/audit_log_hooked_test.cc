// SPDX-License-Identifier: Apache-2.0
// End-to-end test of when the records are sent: a run stopped during the write-back of its
// first change, the assign before a connect, has sent the request record, and nothing more;
// each change record follows its request.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "harness.h"
#include "log_socket.h"

namespace audit_log_hooked_test {

namespace {

TEST(AuditLogHooked, RequestRecordStandsBeforeTheAssign) {
    REQUIRE_PRIVATE_DEV();
    log_dev log;
    tolvane_run r;
    r.args = {"-d", "3", "-y", "-c", "connect", "SB2"};
    r.platform = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "SB2", "board_id": 2, "domain": null, "r_state": "disconnected"}]})";
    r.dev_dir = log.dir();
    r.hooked = true;
    r.env = {{"TOLVANE_SIM_TEST_STALL", "temp-written"}};
    tolvane_process p(r);
    int st = 0;
    ASSERT_EQ(waitpid(p.pid(), &st, WUNTRACED), p.pid());
    ASSERT_TRUE(WIFSTOPPED(st));

    std::vector<log_record> before = log.records();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_TRUE(before[0].message.starts_with("event=request ")) << before[0].message;

    kill(p.pid(), SIGCONT);
    run_outcome res = p.wait();
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.calls_named("rconfig_change_state").size(), 1u);
    std::vector<log_record> after = log.records();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(after[0].message.starts_with("event=change ")) << after[0].message;
    EXPECT_TRUE(after[0].message.ends_with(" call=assign status=0 status_text=success"));
    EXPECT_TRUE(after[1].message.ends_with(" call=connect status=0 status_text=success"));
    EXPECT_TRUE(after[2].message.starts_with("event=result ")) << after[2].message;
    EXPECT_TRUE(after[2].message.ends_with(" status=0 status_text=success exit=0"));
}

}  // namespace

}  // namespace audit_log_hooked_test
